// "Access Database File" (.mdb): the plug-in's file type that tells only where a database begins; the program sizes its hits
// within the limits that QueryInfo gives.
#pragma once

#include "plugin/core/krawschemes.h"

class KMDBFileType final : public KStartOnlyFileType {
public:
    KMDBFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
};
