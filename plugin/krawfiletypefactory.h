// The plug-in's factory: it makes each of its 53 file types by index, in a fixed order that the program numbers
// them by.
#pragma once

#include <cstdint>

#include "contract/rawcontract.h"

class KRawFileTypeFactory final : public IRawFileTypeFactory {
public:
    static constexpr int32_t kTypeCount = 53;

    // The factory that the export hands out: built at the first call, destroyed when the library is unloaded.
    static KRawFileTypeFactory& Instance();

    KRawFileTypeFactory() = default;
    KRawFileTypeFactory(const KRawFileTypeFactory&) = delete;
    KRawFileTypeFactory& operator=(const KRawFileTypeFactory&) = delete;
    ~KRawFileTypeFactory() override = default;

    int32_t GetCount() override { return kTypeCount; }
    // A new type object that the caller frees with IRawFileType::Release; null when the index is out of range or
    // memory runs out.
    IRawFileType* GetAt(int32_t nIndex) override;
};
