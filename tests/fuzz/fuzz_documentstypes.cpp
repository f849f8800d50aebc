// Fuzzes the document, mail, archive and database types: every one scans the input as a volume.
#include "fuzzfamily.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Help, CHM, PDF, PST, DBX, DWG, CorelDRAW, RAR, CAB, Access, SQL Server.
    static const std::vector<int32_t> kFamily = {27, 28, 29, 30, 31, 32, 34, 48, 49, 50, 51};
    fuzzfamily::RunFamily(data, size, kFamily);
    return 0;
}
