// The three Office 2007 document types found by the Office 2007 scanner, each by its subtype code.
#pragma once

#include "plugin/core/krawsharedscanner.h"

class KOffice2007SubtypeFileType : public KRawSubtypeFileType {
protected:
    using KRawSubtypeFileType::KRawSubtypeFileType;
    KRawSharedScanner& Scanner() override;
};

class KDOCXFileType final : public KOffice2007SubtypeFileType {
public:
    KDOCXFileType();
};

class KXLSXFileType final : public KOffice2007SubtypeFileType {
public:
    KXLSXFileType();
};

class KPPTXFileType final : public KOffice2007SubtypeFileType {
public:
    KPPTXFileType();
};
