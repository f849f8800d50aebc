// Fuzzes the NTFS reader's record parsing and what follows from it: the input becomes FILE records 12 to 17 of a
// small synthetic volume (whose $MFT runs have odd lengths, so records straddle runs) and the data clusters after
// them; the reader lists the volume, builds its tree, reads every file's stream and saves the compressed and
// encrypted ones. The LZNT1 chunk decoder also gets the data bytes directly.
//
// Input: one byte of options, then up to 6 records of 1,024 bytes, then data. Options: bit 0 stamps the update
// sequence number into each record's strides (so that records pass the fixup check and their attributes are
// reached); bit 1 saves the compressed and encrypted files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/device/ideviceio.h"
#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "kernel/fs/knodetree.h"
#include "kernel/fs/ntfs/lznt1.h"
#include "tests/support/fakevolumeio.h"
#include "tests/support/ntfsbuilder.h"

namespace {

constexpr uint64_t kDataCluster = 2000;
constexpr size_t kRecords = 6;

const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz_ntfsreader.XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kRecords * 1024 + 65536)
        return 0;
    const uint8_t options = data[0];
    ++data;
    --size;
    testsupport::SyntheticNtfs volume(kDataCluster + 160, 1, {{100, 13}, {200, 19}, {300, 32}}, 50);
    for (size_t r = 0; r < kRecords && size >= 1024; ++r, data += 1024, size -= 1024) {
        std::vector<uint8_t> record(data, data + 1024);
        if ((options & 1) != 0 && record.size() >= 8) {
            uint16_t usaOffset = static_cast<uint16_t>(record[4] | (record[5] << 8));
            if (usaOffset + 2 <= 1024)
                for (size_t stride = 510; stride < 1024; stride += 512) {
                    record[stride] = record[usaOffset];
                    record[stride + 1] = record[usaOffset + 1];
                }
        }
        volume.PutRecord(12 + r, record);
    }
    if (size > 0)
        volume.PutData(kDataCluster, std::vector<uint8_t>(data, data + size));

    uint8_t chunk[kLznt1ChunkSize];
    LznT1DecompressChunk(data, size, chunk);

    testsupport::FakeVolumeIO io(std::move(volume.Bytes()));
    io.KeepReadLog(false);
    KNtfsFileSystem fs;
    fs.SetVolume(&io);
    if (fs.LoadFileSystem(-1) != 0)
        return 0;
    KNodeTree tree;
    fs.BuildFileTree(&tree);
    KNtfsFileNode& table = fs.GetNodeTable();
    std::vector<uint8_t> buffer(1 << 16);
    for (int32_t i = 2; i < table.GetCount(); ++i) {
        const tagNtfsFileNode* node = table.GetNode(static_cast<uint32_t>(i));
        if (IOutStream* stream = fs.OpenStream(node)) {
            uint64_t done = 0;
            stream->Read(buffer.data(), buffer.size(), &done);
            delete stream;
        }
        if ((options & 2) != 0 && (node->u16Attributes & (kAttrCompressed | kAttrEncrypted)) != 0 &&
            node->u64Size < (1u << 22)) {
            std::string target = ScratchFolder() + "/f";
            fs.SaveFile(node, target);
            std::remove(target.c_str());
            std::remove((target + ".$EFS").c_str());
        }
    }
    return 0;
}
