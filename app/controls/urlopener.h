// Opening a web address, a mail address or a local file in the desktop's program for it. Tests replace it.
#pragma once

#include "resources/stringids.h"

#include <cstdint>
#include <string>

class QWidget;

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    // True when the desktop took the target over.
    virtual bool Open(const std::string& target) = 0;
};

// The desktop's opener: "xdg-open" with the target as its one argument (no shell ever sees the target). A local
// file that does not exist is refused without starting anything.
class CDesktopUrlOpener : public IUrlOpener {
public:
    bool Open(const std::string& target) override;
};

// The one in use: the desktop's unless a test has set another.
IUrlOpener& UrlOpener();
// Opens the target through the one in use; when the desktop cannot, says so in a message box owned by the window,
// with the string-table text of the id (its one %s is the target). True when it opened.
bool OpenOrReport(QWidget* owner, const std::string& target, uint32_t messageId);
// Tests: null restores the desktop's. The caller keeps ownership.
void SetUrlOpener(IUrlOpener* opener);
