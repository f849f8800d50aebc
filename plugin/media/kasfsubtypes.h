// The three ASF media types found by the ASF scanner, each by its subtype code.
#pragma once

#include "plugin/core/krawsharedscanner.h"

class KASFSubtypeFileType : public KRawSubtypeFileType {
protected:
    using KRawSubtypeFileType::KRawSubtypeFileType;
    KRawSharedScanner& Scanner() override;
};

class KASFFileType final : public KASFSubtypeFileType {
public:
    KASFFileType();
};

class KWMAFileType final : public KASFSubtypeFileType {
public:
    KWMAFileType();
};

class KWMVFileType final : public KASFSubtypeFileType {
public:
    KWMVFileType();
};
