// A progress client that answers "cancelled" from the (n + 1)-th question on.
#pragma once

#include "kernel/base/iprogress.h"

namespace testsupport {

class CancelAfter : public IProgress_Client {
public:
    explicit CancelAfter(int n) : m_Left(n) {}
    bool IsCanceled() override { return m_Left-- <= 0; }

private:
    int m_Left;
};

}  // namespace testsupport
