// "MP4 Video File" (.mp4): a file-type box of an MP4 video brand, then up to three of its boxes.
#pragma once

#include "plugin/media/kisomediafiletype.h"

class KMP4FileType final : public KIsoBrandFileType {
public:
    KMP4FileType();
};
