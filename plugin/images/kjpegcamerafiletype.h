// "JPEG Camera file" (.jpg): the JPEG marker walk with the camera (Exif) header test.
#pragma once

#include "plugin/images/kjpegfiletype.h"

class KJPEGCameraFileType final : public KJPEGFileType {
public:
    KJPEGCameraFileType();
    // "EXIF" at 6, in any case.
    int32_t IsMyFormat(const uint8_t* pData, int32_t nLength, int32_t nIgnored) override;
};
