#include <gtest/gtest.h>

#include <cstring>

#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "kernel/volume/volumelabel.h"
#include "ntfstestimage.h"
#include "testpaths.h"

using testsupport::FakeVolumeIO;
using testsupport::NtfsTestImage;

namespace {

NtfsTestImage OpenImage(const std::string& name)
{
    NtfsTestImage image;
    std::string why;
    EXPECT_TRUE(image.Open(testsupport::TestData(name), why)) << why;
    return image;
}

std::string FsstatVolumeName(const std::string& path)
{
    std::string out = testsupport::RunCommand("fsstat '" + path + "'");
    const std::string key = "Volume Name: ";
    size_t at = out.find(key);
    return at == std::string::npos ? "" : out.substr(at + key.size(), out.find('\n', at) - at - key.size());
}

}  // namespace

// The label equals fsstat's, read at the $MFT and at the $MFTMirr, on 512- and 4096-byte sectors.
TEST(GetNtfsVolumeLabel, MatchesFsstat)
{
    for (const char* name : {"ntfs.img", "ntfs-files.img", "ntfs-4k.img"}) {
        NtfsTestImage image = OpenImage(name);
        ASSERT_TRUE(image.volume) << name;
        std::string expected = FsstatVolumeName(testsupport::TestData(name));
        ASSERT_FALSE(expected.empty()) << name;
        for (uint64_t start : {image.mftSector, image.mftMirrSector}) {
            std::string label;
            EXPECT_TRUE(GetNtfsVolumeLabel(image.volume.get(), start, label)) << name << " at " << start;
            EXPECT_EQ(label, expected) << name << " at " << start;
        }
    }
}

// The sectors read follow from the record size and the sector size: never more than record 0's first sector and
// the sectors that hold record 3.
TEST(GetNtfsVolumeLabel, ReadsOnlyWhatHoldsRecord3)
{
    struct Case {
        const char* image;
        uint32_t bytesPerSector;   // as the volume presents the image
        uint64_t record3Offset;    // sectors from the MFT start
        uint32_t record3Sectors;
    } cases[] = {
        {"ntfs.img", 512, 6, 2},       // 1 KiB records, 512-byte sectors
        {"ntfs-4k.img", 4096, 3, 1},   // 4 KiB records, 4096-byte sectors
        {"ntfs.img", 4096, 0, 1},      // 1 KiB records on 4096-byte sectors: record 3 is the sector's last quarter
        {"ntfs.img", 2048, 1, 1},
    };
    for (const Case& c : cases) {
        NtfsTestImage image = OpenImage(c.image);
        ASSERT_TRUE(image.volume);
        uint64_t mftByte = image.mftSector * image.bytesPerSector;
        FakeVolumeIO volume(image.volume->Bytes(), c.bytesPerSector);
        uint64_t mft = mftByte / c.bytesPerSector;
        std::string label;
        EXPECT_TRUE(GetNtfsVolumeLabel(&volume, mft, label)) << c.image << " @" << c.bytesPerSector;
        EXPECT_EQ(label, FsstatVolumeName(testsupport::TestData(c.image)));
        ASSERT_EQ(volume.ReadCalls(), 2u);
        EXPECT_EQ(volume.Reads()[0].first, mft);
        EXPECT_EQ(volume.Reads()[0].count, 1u);
        EXPECT_EQ(volume.Reads()[1].first, mft + c.record3Offset) << c.image << " @" << c.bytesPerSector;
        EXPECT_EQ(volume.Reads()[1].count, c.record3Sectors) << c.image << " @" << c.bytesPerSector;
    }
}

TEST(GetNtfsVolumeLabel, Failures)
{
    NtfsTestImage image = OpenImage("ntfs.img");
    ASSERT_TRUE(image.volume);
    FakeVolumeIO& volume = *image.volume;
    uint64_t mft = image.mftSector;
    std::string label;

    // Record 0 unreadable: the usual 1 KiB record size is assumed and record 3 is still found.
    volume.FailSector(mft);
    EXPECT_TRUE(GetNtfsVolumeLabel(&volume, mft, label));
    EXPECT_EQ(label, "VARDAMONTFS");

    // Record 3 unreadable at the $MFT: false; the mirror still has it.
    volume.FailSector(mft + 7);
    EXPECT_FALSE(GetNtfsVolumeLabel(&volume, mft, label));
    EXPECT_EQ(label, "");
    EXPECT_TRUE(GetNtfsVolumeLabel(&volume, image.mftMirrSector, label));

    // Beyond the volume: nothing is read.
    volume.ResetCounters();
    EXPECT_FALSE(GetNtfsVolumeLabel(&volume, volume.GetTotalSectors(), label));
    EXPECT_EQ(volume.ReadCalls(), 0u);
    // Record 3 would run past the volume's end.
    FakeVolumeIO cut(volume.Bytes(), 512);
    cut.SetTotalSectors(mft + 7);
    EXPECT_FALSE(GetNtfsVolumeLabel(&cut, mft, label));
    cut.FailGeometry(1627);
    EXPECT_FALSE(GetNtfsVolumeLabel(&cut, mft, label));
    EXPECT_FALSE(GetNtfsVolumeLabel(nullptr, mft, label));

    // A sector that is not an MFT record.
    EXPECT_FALSE(GetNtfsVolumeLabel(&volume, 0, label));
}

// A damaged record 3 and a label that does not convert cleanly.
TEST(GetNtfsVolumeLabel, DamagedRecords)
{
    NtfsTestImage image = OpenImage("ntfs.img");
    ASSERT_TRUE(image.volume);
    uint8_t* record3 = image.volume->Bytes().data() + image.mftSector * 512 + 3 * 1024;
    uint8_t* name = const_cast<uint8_t*>(FindAttribute(record3, ntfs::kAttrVolumeName, 0, 1024));
    ASSERT_NE(name, nullptr);
    uint8_t* value = name + (name[ntfs::attr::kValueOffset] | name[ntfs::attr::kValueOffset + 1] << 8);
    std::string label;

    // An unpaired surrogate becomes "_".
    value[0] = 0x00;
    value[1] = 0xD8;
    EXPECT_TRUE(GetNtfsVolumeLabel(image.volume.get(), image.mftSector, label));
    EXPECT_EQ(label, "_ARDAMONTFS");

    // A value length that runs past the record: the attribute is refused.
    name[ntfs::attr::kValueLength + 1] = 0x10;
    EXPECT_FALSE(GetNtfsVolumeLabel(image.volume.get(), image.mftSector, label));
    EXPECT_EQ(label, "");

    // No $VOLUME_NAME at all.
    name[ntfs::attr::kValueLength + 1] = 0;
    name[ntfs::attr::kType] = 0x61;
    EXPECT_FALSE(GetNtfsVolumeLabel(image.volume.get(), image.mftSector, label));
}
