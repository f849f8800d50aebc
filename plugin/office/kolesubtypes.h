// The six office document types found by the compound-file scanner, each by its subtype code.
#pragma once

#include "plugin/core/krawsharedscanner.h"

class KOleSubtypeFileType : public KRawSubtypeFileType {
protected:
    using KRawSubtypeFileType::KRawSubtypeFileType;
    KRawSharedScanner& Scanner() override;
};

class KDOCFileType final : public KOleSubtypeFileType {
public:
    KDOCFileType();
};

class KXLSFileType final : public KOleSubtypeFileType {
public:
    KXLSFileType();
};

class KPPTFileType final : public KOleSubtypeFileType {
public:
    KPPTFileType();
};

class KVSDFileType final : public KOleSubtypeFileType {
public:
    KVSDFileType();
};

class KMPPFileType final : public KOleSubtypeFileType {
public:
    KMPPFileType();
};

class KPUBFileType final : public KOleSubtypeFileType {
public:
    KPUBFileType();
};
