// "SQL Database File" (.mdf): the plug-in's file type that tells only where a database begins; the program sizes its hits
// within the limits that QueryInfo gives.
#pragma once

#include "plugin/core/krawschemes.h"

class KMDFFileType final : public KStartOnlyFileType {
public:
    KMDFFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
};
