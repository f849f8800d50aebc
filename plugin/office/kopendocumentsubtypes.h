// The five OpenDocument types found by the OpenDocument scanner, each by its subtype code.
#pragma once

#include "plugin/core/krawsharedscanner.h"

class KOpenDocumentSubtypeFileType : public KRawSubtypeFileType {
public:
    // Both ends of a pass reset the scanner and answer its -1.
    int32_t BeginScan() override;
    int32_t EndScan() override;

protected:
    using KRawSubtypeFileType::KRawSubtypeFileType;
    KRawSharedScanner& Scanner() override;
};

class KODTFileType final : public KOpenDocumentSubtypeFileType {
public:
    KODTFileType();
};

class KODSFileType final : public KOpenDocumentSubtypeFileType {
public:
    KODSFileType();
};

class KODPFileType final : public KOpenDocumentSubtypeFileType {
public:
    KODPFileType();
};

class KODGFileType final : public KOpenDocumentSubtypeFileType {
public:
    KODGFileType();
};

class KODBFileType final : public KOpenDocumentSubtypeFileType {
public:
    KODBFileType();
};
