// Fuzzes the quick previewer's compound-file probe: IsCompoundFile and FindRootStream over any bytes. The input is
// copied into a heap buffer of exactly its length, so the address sanitizer sees any read past it. Beyond not
// crashing or hanging: a stream found means the bytes are a compound file, and the index lies in the list.
//
// The probe is a source of the Qt program that needs nothing of Qt; the fuzz build has no Qt, so it is compiled in
// here.
#include "app/preview/compoundfileprobe.cpp"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    const std::vector<std::string_view> names = {"Book", "Workbook", "WordBook", "Word",
                                                 "WordDocument", "PP40", "PowerPoint", "PowerPoint Document"};
    const bool compound = CCompoundFileProbe::IsCompoundFile(copy.get(), size);
    const int found = CCompoundFileProbe::FindRootStream(copy.get(), size, names);
    if (found >= static_cast<int>(names.size()) || (found >= 0 && !compound))
        std::abort();
    return 0;
}
