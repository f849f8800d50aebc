// Fuzzes the image types: every one scans the input as a volume, reading beyond its buffers through the same bytes.
#include "fuzzfamily.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Photoshop, Paint Shop Pro, PCX, the two JPEG types, GIF, WMF, EMF, PNG, BMP, cursor, icon.
    static const std::vector<int32_t> kFamily = {33, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46};
    fuzzfamily::RunFamily(data, size, kFamily);
    return 0;
}
