// "3GP Video File" (.3gp): a file-type box of a 3GP brand, then up to three of its boxes.
#pragma once

#include "plugin/media/kisomediafiletype.h"

class K3GPFileType final : public KIsoBrandFileType {
public:
    K3GPFileType();
};
