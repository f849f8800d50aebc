// Saved node tables from untrusted bytes: load, build the tree, check every node, walk it, save it again. Also the
// signature-scan reader's whole saved state, whose loaded records are then streamed from a small volume.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/device/ideviceio.h"
#include "kernel/fs/kbuildfiletree.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/knodetree.h"
#include "kernel/fs/raw/krawfilesystem.h"
#include "kernel/base/kstoragemanager.h"
#include "tests/fuzz/fuzzbytes.h"
#include "tests/support/fakevolumeio.h"

namespace {

using fuzzbytes::Bytes;

constexpr uint64_t kSmallSectors = 64;

// The signature-scan reader's saved state; every record it holds is streamed, and never past the volume.
void LoadRawReaderState(const uint8_t* data, size_t size)
{
    KRawFileSystem reader;
    Bytes input(data, size);
    reader.Load(&input);
    // 64 sectors of zeros.
    testsupport::FakeVolumeIO volume(std::vector<uint8_t>(kSmallSectors * 512));
    volume.KeepReadLog(false);
    reader.SetVolume(&volume);
    tagFsInfo info;
    uint32_t count = 0;
    reader.GetFsInfoCount(&count);
    reader.GetFsInfo(0, &info);
    KNodeTree tree;
    reader.BuildFileTree(&tree);
    KRawFileNode& table = reader.GetNodeTable();
    std::vector<uint8_t> buffer(8192);
    for (int32_t i = 0; i < table.GetCount() && i < 64; ++i) {
        IOutStream* stream = reader.OpenStream(table.GetNode(static_cast<uint32_t>(i)));
        if (stream == nullptr)
            continue;
        uint64_t streamSize = 0;
        stream->GetSize(&streamSize);
        if (streamSize > kSmallSectors * 512)
            __builtin_trap();
        stream->Read(buffer.data(), buffer.size(), nullptr);
        delete stream;
    }
    Bytes output(nullptr, 0);
    reader.Save(&output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the reader kind (3: the signature-scan reader's whole state), the rest is the stream.
    if (size < 1)
        return 0;
    if (data[0] % 4 == 3) {
        LoadRawReaderState(data + 1, size - 1);
        return 0;
    }
    KNtfsFileNode ntfs;
    KFatFileNode fat;
    KRawFileNode raw;
    KFileNode* tables[] = {&ntfs, &fat, &raw};
    KFileNode& table = *tables[data[0] % 4];
    Bytes input(data + 1, size - 1);
    table.Load(&input);
    KNodeTree tree;
    KBuildFileTree<tagFileNode, KFileNode>().Build(table, &tree, nullptr);
    uint64_t bytes = 0;
    uint32_t files = 0;
    tree.CountFiles(bytes, files);
    tree.SetCheck(tree.GetRoot(), true);
    tree.SetCheck(tree.GetFirstChild(tree.GetRoot()), false);
    KNodeTree copy;
    copy.CopyFrom(tree, nullptr);
    Bytes output(nullptr, 0);
    table.Save(&output);
    return 0;
}
