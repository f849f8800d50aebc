/*
 * Swaps the inherited JFIF identifier test for EXIF; marker walk and end search stay the base's.
 */
#include "plugin/images/kjpegcamerafiletype.h"

KJPEGCameraFileType::KJPEGCameraFileType() : KJPEGFileType({"JPEG Camera file", "jpg", 0x8000000})
{
}

int32_t KJPEGCameraFileType::IsMyFormat(const uint8_t* pData, int32_t nLength, int32_t /*nIgnored*/)
{
    return StartsWith(pData, nLength, "EXIF") ? 1 : 0;
}
