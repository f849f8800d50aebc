// "MP4 Audio File" (.m4a): the file-type box of the MP4 audio brand, then up to three of its boxes.
#pragma once

#include "plugin/media/kisomediafiletype.h"

class KM4AFileType final : public KIsoBrandFileType {
public:
    KM4AFileType();
};
