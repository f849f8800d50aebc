// What tells a volume apart: the boot sector's serial number, label and geometry of FAT volumes made by mkfs.fat
// and of an NTFS volume made by mkntfs, a partitioned disk's signature and table (and its GUID when sfdisk made it
// GPT); not the flags and counters that a mount changes; nothing read past a sector size that is not known.
#include "app/session/volumefingerprint.h"
#include "fakevolumeio.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using testsupport::FakeVolumeIO;

// The first 64 KiB of an image made by the command (IMG names the image).
std::vector<uint8_t> Made(const std::string& name, const std::string& command)
{
    const std::string image = testsupport::ScratchFolder("fingerprint-" + name) + "/disk.img";
    int code = -1;
    std::string line = command;
    for (size_t at; (at = line.find("IMG")) != std::string::npos;)
        line.replace(at, 3, "'" + image + "'");
    testsupport::RunCommand(line + " >/dev/null 2>&1", &code);
    EXPECT_EQ(code, 0) << line;
    std::string bytes = testsupport::ReadWholeFile(image);
    bytes.resize(65536);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

uint64_t DigestOf(std::vector<uint8_t> bytes, const std::function<void(FakeVolumeIO&)>& prepare = nullptr)
{
    FakeVolumeIO volume(std::move(bytes));
    if (prepare)
        prepare(volume);
    return VolumeContentDigest(&volume);
}

TEST(VolumeFingerprint, WhatTellsAVolumeApartAndWhatDoesNot)
{
    const auto fat32 = Made("fat32", "truncate -s 40M IMG && mkfs.fat -F 32 -n ONE -i 11111111 IMG");
    const auto fat16 = Made("fat16", "truncate -s 16M IMG && mkfs.fat -F 16 -n ONE -i 11111111 IMG");
    const auto ntfs = Made("ntfs", "truncate -s 8M IMG && mkntfs -F -f -q -L ONE IMG");
    const auto mbr = Made("mbr", "truncate -s 8M IMG && echo 'label: dos' | sfdisk -q IMG");
    const auto gpt = Made("gpt", "truncate -s 8M IMG && echo 'label: gpt' | sfdisk -q IMG");
    const uint64_t nothing = DigestOf(std::vector<uint8_t>(65536, 0));

    const auto changed = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes.at(at) = value;
        return bytes;
    };
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> other;
        bool same;
    } cases[] = {
        {"FAT32: another serial number", fat32, changed(fat32, 0x43, 0x22), false},
        {"FAT32: another label", fat32, changed(fat32, 0x47, 'T'), false},
        {"FAT32: another size", fat32, changed(fat32, 0x20, fat32[0x20] ^ 1), false},
        {"FAT32: the dirty flag a mount sets", fat32, changed(fat32, 0x41, 0x01), true},
        {"FAT32: the free count of its FSInfo sector", fat32, changed(fat32, 512 + 0x1E8, 0x12), true},
        {"FAT16: another serial number", fat16, changed(fat16, 0x27, 0x22), false},
        {"FAT16: the dirty flag a mount sets", fat16, changed(fat16, 0x25, 0x01), true},
        {"NTFS: another serial number", ntfs, changed(ntfs, 0x48, ntfs[0x48] ^ 1), false},
        {"NTFS: another place of the MFT", ntfs, changed(ntfs, 0x30, ntfs[0x30] ^ 1), false},
        {"MBR: another disk signature", mbr, changed(mbr, 0x1B8, mbr[0x1B8] ^ 1), false},
        {"MBR: other boot code", mbr, changed(mbr, 0x10, mbr[0x10] ^ 1), true},
        {"GPT: another disk GUID", gpt, changed(gpt, 512 + 56, gpt[512 + 56] ^ 1), false},
        {"another file system", fat32, ntfs, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t digest = DigestOf(c.bytes);
        EXPECT_NE(digest, nothing);
        EXPECT_EQ(digest == DigestOf(c.other), c.same);
    }

    // A first sector that cannot be read, or whose size is not known, reads nothing more: the digest of nothing.
    EXPECT_EQ(DigestOf(fat32, [](FakeVolumeIO& v) { v.FailSector(0); }), nothing);
    FakeVolumeIO unknownSize(fat32);
    unknownSize.FailGeometry(87);
    EXPECT_EQ(VolumeContentDigest(&unknownSize), nothing);
    EXPECT_EQ(unknownSize.ReadCalls(), 0u);
    EXPECT_EQ(VolumeContentDigest(nullptr), nothing);
}

}  // namespace
