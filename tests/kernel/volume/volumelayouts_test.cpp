/*
 * Cuts a known FAT image into the member disks of each volume layout, opens them through the
 * volume classes and checks that the bytes read equal the image. The Split helpers make the member
 * images; VolumeLayouts::Attach writes them to a scratch folder, injects them as the device table
 * and returns the record that Open takes; ExpectReadsBack compares. The device table is shared
 * state, so a volume has to be opened while its own table is the injected one. The first test
 * calls the mapping functions directly, without devices. The later tests take members away, make
 * them unreadable or malform the layout, and expect either the right data or an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/volume/kbasicvolumeio.h"
#include "kernel/device/kdevicemanager.h"
#include "kernel/volume/klockedvolumeio.h"
#include "kernel/volume/kmirrorvolumeio.h"
#include "kernel/volume/kraid5volumeio.h"
#include "kernel/volume/ksimplevolumeio.h"
#include "kernel/volume/kspannedvolumeio.h"
#include "kernel/volume/kstripevolumeio.h"
#include "platform/devicetable.h"
#include "platform/win32error.h"
#include "testpaths.h"

namespace {

// Bytes per sector of the image cuts and read buffers. As a size_t it widens products with a
// 32-bit stripe.
constexpr size_t kSector = 512;

// Returns the volume unopened; it answers reads only after Open. An unlisted kind gives nullptr,
// which the callers dereference unchecked, so a test of a new kind needs its case here first.
std::unique_ptr<IVolumeIO> MakeVolume(uint32_t kind)
{
    switch (kind) {
    case kVolumeBasic: return std::make_unique<KBasicVolumeIO>();
    case kVolumeSimple: return std::make_unique<KSimpleVolumeIO>();
    case kVolumeStriped: return std::make_unique<KStripeVolumeIO>();
    case kVolumeSpanned: return std::make_unique<KSpannedVolumeIO>();
    case kVolumeMirrored: return std::make_unique<KMirrorVolumeIO>();
    case kVolumeRaid5: return std::make_unique<KRaid5VolumeIO>();
    default: return nullptr;
    }
}

// substr sets the bounds: a count that runs past the image is cut short, and a first sector beyond
// its end throws. Sectors(image, 5000, 3000) takes 1,536,000 bytes from byte 2,560,000.
std::string Sectors(const std::string& image, uint64_t first, uint64_t count)
{
    return image.substr(first * kSector, count * kSector);
}

// Stands before or behind an extent. A read that ignored deviceStart would return these 0xEE bytes
// and fail the comparison.
std::string Padding(uint64_t sectors)
{
    return std::string(sectors * kSector, '\xEE');
}

// A sector that names its disk and its number.
std::string TaggedSector(int disk, uint64_t sector)
{
    std::string s(kSector, '.');
    // The longest text, with an 11-character int and a 20-digit number, has 44 characters, so
    // snprintf never truncates and n is the length written.
    char tag[48];
    int n = std::snprintf(tag, sizeof tag, "disk %d sector %llu", disk, static_cast<unsigned long long>(sector));
    // As many characters are replaced as are inserted, without the terminating NUL, so the sector
    // stays 512 bytes long.
    s.replace(0, static_cast<size_t>(n), tag, static_cast<size_t>(n));
    return s;
}

std::string TaggedDisk(int disk, uint64_t sectors)
{
    std::string image;
    for (uint64_t s = 0; s < sectors; ++s)
        image += TaggedSector(disk, s);
    return image;
}

// The member images of a striped volume: in row r, column c holds data unit r x N + c.
std::vector<std::string> SplitStriped(const std::string& image, uint32_t members, uint32_t stripe)
{
    size_t unitBytes = stripe * kSector;
    // Whole rows only: a rest shorter than a row would be dropped. The 12288-sector image on 3
    // members with stripe 128 gives 32 rows, so each member gets 4096 sectors.
    size_t rows = image.size() / unitBytes / members;
    std::vector<std::string> out(members);
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < members; ++c)
            out[c] += image.substr((r * members + c) * unitBytes, unitBytes);
    return out;
}

// The member images of a left-symmetric RAID-5 volume: in row r the parity sits on member N - 1 - (r % N), and
// the row's N - 1 data units follow it on the next members, wrapping round.
std::vector<std::string> SplitRaid5(const std::string& image, uint32_t members, uint32_t stripe)
{
    size_t unitBytes = stripe * kSector;
    // One unit in each row is parity, so a row carries members - 1 data units, and fewer than two
    // members would divide by zero. 12288 sectors on 3 members with stripe 64 make 96 rows.
    size_t rows = image.size() / unitBytes / (members - 1);
    // The members get their full size at once because the units are put in place by offset: a
    // row's parity is known only after its data units have been written.
    std::vector<std::string> out(members, std::string(rows * unitBytes, '\0'));
    for (size_t r = 0; r < rows; ++r) {
        // With 3 members the parity of rows 0, 1, 2, 3 goes to members 2, 1, 0, 2.
        size_t parityDisk = members - 1 - r % members;
        std::string parity(unitBytes, '\0');
        for (size_t k = 0; k + 1 < members; ++k) {
            std::string unit = image.substr((r * (members - 1) + k) * unitBytes, unitBytes);
            // In row 1 of 3 members the parity is on member 1, so unit 2 goes to member 2 and unit
            // 3 wraps round to member 0.
            out[(parityDisk + 1 + k) % members].replace(r * unitBytes, unitBytes, unit);
            // Starting from zeros, the parity ends as the XOR of the row's data units, so the XOR
            // of the other members yields a lost one.
            for (size_t b = 0; b < unitBytes; ++b)
                parity[b] = static_cast<char>(parity[b] ^ unit[b]);
        }
        out[parityDisk].replace(r * unitBytes, unitBytes, parity);
    }
    return out;
}

// One member of a layout: its image, whether the device table lists it, and its extent.
struct Member {
    std::string image;
    // When false, the image is still written and the extent still listed, but no device has its
    // index.
    bool present = true;
    // The extent begins at this sector of the disk and holds the volume's sectors from volumeStart
    // on.
    uint64_t deviceStart = 0;
    uint64_t volumeStart = 0;
    uint64_t length = 0;
    // Goes into the device entry. 0 states no size, and the tests then expect sectors of 512
    // bytes.
    uint32_t sectorSize = 0;
};

class VolumeLayouts : public ::testing::Test {
protected:
    // Without this the next test would still see the disks injected here.
    void TearDown() override { plat::ResetDeviceTable(); }

    // Writes the member images and attaches them as hard disks in reverse order, so that a column's device index
    // differs from its position; returns the volume's record.
    tagVolumeInfo Attach(const std::string& name, uint32_t kind, const std::vector<Member>& members,
                         uint64_t volumeSectors, uint32_t stripe = 0)
    {
        std::string dir = testsupport::ScratchFolder("layouts-" + name);
        tagVolumeInfo info;
        info.u32Kind = kind;
        info.u64VolumeSectors = volumeSectors;
        info.u32StripeSize = stripe;
        std::vector<plat::DeviceEntry> table;
        auto count = static_cast<uint32_t>(members.size());
        for (uint32_t c = 0; c < count; ++c) {
            const Member& m = members[c];
            // Three columns get the device indices 2, 1, 0. A volume that took the column for the
            // index would read the wrong disk.
            uint32_t deviceIndex = count - 1 - c;
            std::string path = dir + "/m" + std::to_string(c) + ".img";
            // The temporary stream truncates an older file of the same name, and closes at the end
            // of the statement, so the bytes are written out before a volume opens the path.
            std::ofstream(path, std::ios::binary).write(m.image.data(), static_cast<std::streamsize>(m.image.size()));
            if (m.present)
                table.push_back({plat::kDeviceHardDisk, static_cast<int32_t>(deviceIndex), path, m.sectorSize});
            info.Extents.push_back({c, kDeviceTypeHardDisk, deviceIndex, m.deviceStart, m.volumeStart, m.length});
        }
        // Files and table are in place when Attach returns, so its result can be passed straight
        // to Open.
        plat::InjectDeviceTable(table);
        return info;
    }

    // Reads the whole volume in one call and in pieces of 100 sectors; both must give the image.
    static void ExpectReadsBack(IVolumeIO& volume, const std::string& image)
    {
        uint64_t sectors = image.size() / kSector;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        std::vector<char> all(image.size());
        ASSERT_EQ(volume.ReadSectors(0, all.data(), static_cast<uint32_t>(sectors)), 0u);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, 6 MiB each, on a
        // mismatch.
        EXPECT_TRUE(std::string(all.begin(), all.end()) == image) << "whole volume in one read";
        // 100 is no multiple of the stripes 16, 64 and 128, so pieces start inside a unit and
        // cross into the next: the one at sector 100 crosses sector 128. The last piece of 12288
        // sectors has 88.
        for (uint64_t first = 0; first < sectors; first += 100) {
            uint64_t n = std::min<uint64_t>(100, sectors - first);
            std::vector<char> part(n * kSector);
            ASSERT_EQ(volume.ReadSectors(first, part.data(), static_cast<uint32_t>(n)), 0u) << first;
            ASSERT_TRUE(std::string(part.begin(), part.end()) == Sectors(image, first, n)) << "at sector " << first;
        }
    }
};

}  // namespace

TEST(VolumeMapping, StripedAndRaid5Pieces)
{
    // memberSector counts from the start of the member's extent, and pieceCount is how many of the
    // count sectors lie in the first unit. Striped cases leave parity at 0.
    struct Case {
        const char* what;
        bool raid5;
        uint64_t first;
        uint32_t count, stripe, members;
        uint32_t member, parity;
        uint64_t row, memberSector;
        uint32_t pieceCount;
    };
    // Sector 300 with stripe 128 is in unit 2 at offset 44: row 0, member 2, member sector 44, and
    // 128 - 44 = 84 sectors remain in the unit. RAID-5 sector 389 is in unit 3 at offset 5: with
    // two data units a row this is row 1, member sector 128 + 5 = 133, and 123 sectors remain.
    const Case cases[] = {
        {"striped sector 300", false, 300, 100, 128, 3, 2, 0, 0, 44, 84},   // split at 384
        {"striped sector 384 goes on", false, 384, 16, 128, 3, 0, 0, 1, 128, 16},
        {"striped, one member", false, 1000, 500, 128, 1, 0, 0, 7, 1000, 24},
        {"RAID-5 unit 0", true, 0, 10, 128, 3, 0, 2, 0, 0, 10},
        {"RAID-5 unit 2", true, 256, 128, 128, 3, 2, 1, 1, 128, 128},
        {"RAID-5 unit 3", true, 384 + 5, 500, 128, 3, 0, 1, 1, 133, 123},
        {"RAID-5 unit 4", true, 512, 1, 128, 3, 1, 0, 2, 256, 1},
        {"RAID-5, 4 members, unit 5", true, 5 * 16, 16, 16, 4, 1, 2, 1, 16, 16},
        // unit 2^57 - 1, which is 1 modulo 3
        {"last sector of the address space", false, ~0ULL, 5, 128, 3, 1, 0,
         (~0ULL / 128) / 3, (~0ULL / 128) / 3 * 128 + 127, 1},
    };
    for (const Case& c : cases) {
        tagStripePiece piece;
        uint32_t parity = 0;
        if (c.raid5) {
            tagRaid5Piece r = MapRaid5Piece(c.first, c.count, c.stripe, c.members);
            // The assignment keeps only what a tagStripePiece holds, so the parity member is taken
            // from r separately.
            piece = r;
            parity = r.u32Parity;
        } else {
            piece = MapStripePiece(c.first, c.count, c.stripe, c.members, c.members);
        }
        EXPECT_EQ(piece.u32Member, c.member) << c.what;
        EXPECT_EQ(parity, c.parity) << c.what;
        EXPECT_EQ(piece.u64Row, c.row) << c.what;
        EXPECT_EQ(piece.u64MemberSector, c.memberSector) << c.what;
        EXPECT_EQ(piece.u32Count, c.pieceCount) << c.what;
    }
}

TEST_F(VolumeLayouts, EveryLayoutReadsTheFatImageBack)
{
    const std::string image = testsupport::ReadWholeFile(testsupport::TestData("fat16-files.img"));
    // The extents below are written for exactly this size; another image would make their lengths
    // wrong.
    ASSERT_EQ(image.size(), 12288 * kSector);
    const uint64_t total = 12288;

    struct Layout {
        std::string name;
        uint32_t kind;
        std::vector<Member> members;
        uint32_t stripe;
    };
    std::vector<Layout> layouts;
    layouts.push_back({"simple", kVolumeSimple, {{Padding(10) + image, true, 10, 0, total}}, 0});
    // The lengths 5000 + 3000 + 4288 add up to 12288, and each front padding equals its
    // deviceStart. Both joints lie at multiples of 100, so only the read of the whole volume
    // crosses them.
    layouts.push_back({"spanned", kVolumeSpanned,
                       {{Padding(7) + Sectors(image, 0, 5000) + Padding(3), true, 7, 0, 5000},
                        {Sectors(image, 5000, 3000), true, 0, 5000, 3000},
                        {Padding(100) + Sectors(image, 8000, 4288), true, 100, 8000, 4288}},
                       0});
    {
        std::vector<std::string> parts = SplitStriped(image, 3, 128);
        layouts.push_back({"striped", kVolumeStriped,
                           {{parts[0], true, 0, 0, 4096},
                            {Padding(64) + parts[1], true, 64, 0, 4096},
                            {parts[2], true, 0, 0, 4096}},
                           128});
    }
    // The second copy starts 2048 sectors into its disk, so the two members need different offsets
    // for the same volume sector.
    layouts.push_back({"mirrored", kVolumeMirrored,
                       {{image, true, 0, 0, total}, {Padding(2048) + image, true, 2048, 0, total}}, 0});
    // With 3 members and stripe 64 each member holds 96 rows, 6144 sectors; with 4 members and
    // stripe 16 it holds 256 rows, 4096 sectors.
    for (uint32_t n : {3u, 4u}) {
        uint32_t stripe = n == 3 ? 64 : 16;
        std::vector<std::string> parts = SplitRaid5(image, n, stripe);
        Layout layout{"raid5-" + std::to_string(n), kVolumeRaid5, {}, stripe};
        for (const std::string& part : parts)
            layout.members.push_back({part, true, 0, 0, part.size() / kSector});
        layouts.push_back(layout);
    }

    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // The device vector outlives a volume, so the checks below compare it with its size at
        // this point instead of with zero.
        size_t devicesBefore = GetDeviceIOVector().size();
        tagVolumeInfo info = Attach(layout.name, layout.kind, layout.members, total, layout.stripe);
        std::unique_ptr<IVolumeIO> volume = MakeVolume(layout.kind);
        ASSERT_TRUE(volume->Open(info, 7));
        EXPECT_EQ(volume->GetVolumeIndex(), 7u);
        ExpectReadsBack(*volume, image);
        // Their reads keep state of the members between calls: they take turns.
        EXPECT_FALSE(volume->AllowsConcurrentReads());

        uint32_t value = 0;
        EXPECT_EQ(volume->GetVolumeKind(value), 0u);
        EXPECT_EQ(value, layout.kind);
        EXPECT_EQ(volume->GetDeviceType(value), 0u);
        EXPECT_EQ(value, 3u);
        tagDeviceGeometry geometry;
        ASSERT_EQ(volume->GetGeometry(geometry), 0u);
        EXPECT_EQ(geometry.u32BytesPerSector, 512u);
        // The track and cylinder figures are the same for each layout, and the totals are the
        // volume's own: a mirror of two disks still reports 12288 sectors.
        EXPECT_EQ(geometry.u32SectorsPerTrack, 63u);
        EXPECT_EQ(geometry.u32TracksPerCylinder, 255u);
        EXPECT_EQ(geometry.u64TotalSectors, total);
        EXPECT_EQ(geometry.u64TotalSectors512, total);
        EXPECT_FALSE(volume->IsRemovable());
        std::string name;
        EXPECT_EQ(volume->GetDeviceName(name), 0u);
        // The file names come in column order, not by device index, without their folder and each
        // closed by a semicolon: m0.img;m1.img; for the mirror.
        std::string expected;
        for (size_t c = 0; c < layout.members.size(); ++c)
            expected += "m" + std::to_string(c) + ".img;";
        EXPECT_EQ(name, expected);

        // Past the volume's end lies nothing of it on any member.
        std::vector<char> sector(kSector);
        EXPECT_EQ(volume->ReadSectors(total, sector.data(), 1), win32::kFunctionFailed);
        EXPECT_EQ(volume->ReadSectors(0, sector.data(), 0), 0u);

        EXPECT_EQ(GetDeviceIOVector().size(), devicesBefore + layout.members.size());
        // The volume has to be gone before the last count, since its devices go with it.
        volume.reset();
        EXPECT_EQ(GetDeviceIOVector().size(), devicesBefore) << "the volume destroys its devices";
    }
}

TEST_F(VolumeLayouts, ABasicVolumeIsReadOnSeveralThreadsAtOnce)
{
    const std::string image = testsupport::ReadWholeFile(testsupport::TestData("fat16-files.img"));
    const uint64_t total = image.size() / kSector;
    // Never opened: the same class allows concurrent reads only once Open has succeeded.
    KBasicVolumeIO closed;
    EXPECT_FALSE(closed.AllowsConcurrentReads());
    KBasicVolumeIO volume;
    ASSERT_TRUE(volume.Open(Attach("basic", kVolumeBasic, {{Padding(8) + image, true, 8, 0, total}}, total), 0));
    ASSERT_TRUE(volume.AllowsConcurrentReads());
    // Each thread reads every fourth piece of 64 sectors, all at the same time.
    constexpr uint32_t kThreads = 4;
    constexpr uint64_t kPiece = 64;
    // Sized before the threads start and never resized; each thread appends to its own string, so
    // no lock is needed. A failed read appends nothing and shows up as a mismatch below.
    std::vector<std::string> got(kThreads);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            // Thread 1 reads from sectors 64, 320, 576 and so on, in steps of 4 x 64 = 256.
            for (uint64_t first = t * kPiece; first < total; first += kThreads * kPiece) {
                std::vector<char> part(std::min(kPiece, total - first) * kSector);
                if (volume.ReadSectors(first, part.data(), static_cast<uint32_t>(part.size() / kSector)) == 0)
                    got[t].append(part.begin(), part.end());
            }
        });
    }
    // The strings may be read only after the joins, and the threads use locals of this test by
    // reference.
    for (std::thread& thread : threads)
        thread.join();
    for (uint32_t t = 0; t < kThreads; ++t) {
        std::string expected;
        for (uint64_t first = t * kPiece; first < total; first += kThreads * kPiece)
            expected += Sectors(image, first, std::min(kPiece, total - first));
        EXPECT_TRUE(got[t] == expected) << "thread " << t;
    }
    // A locked volume takes turns itself: its callers need not.
    EXPECT_TRUE(KLockedVolumeIO(&closed).AllowsConcurrentReads());
}

TEST_F(VolumeLayouts, Raid5RebuildsAMissingOrFailingMember)
{
    const std::string image = testsupport::ReadWholeFile(testsupport::TestData("fat16-files.img"));
    std::vector<std::string> parts = SplitRaid5(image, 3, 64);
    // The parity rotates, so a lost member costs data in two of three rows and only parity in the
    // third. Losing member 0 means rebuilding in rows 0 and 1 but not in row 2.
    for (uint32_t lost = 0; lost < 3; ++lost) {
        // The two losses show at different times: an absent member has no device when the volume
        // opens, an unreadable one opens and fails later, during a read.
        for (bool absent : {true, false}) {
            SCOPED_TRACE(std::string(absent ? "absent" : "unreadable") + " member " + std::to_string(lost));
            std::vector<Member> members;
            for (const std::string& part : parts)
                members.push_back({part, true, 0, 0, part.size() / kSector});
            if (absent)
                members[lost].present = false;
            else
                members[lost].image.clear();   // opens, but every read fails
            KRaid5VolumeIO volume;
            ASSERT_TRUE(volume.Open(Attach("raid5-lost", kVolumeRaid5, members, 12288, 64), 0));
            ExpectReadsBack(volume, image);
        }
    }
    // Two members missing: the volume does not open, and its reads fail.
    std::vector<Member> members;
    for (const std::string& part : parts)
        members.push_back({part, false, 0, 0, part.size() / kSector});
    // Members 0 and 1 stay absent. A unit is rebuilt from the two others of its row, and one
    // member alone cannot supply them.
    members[2].present = true;
    KRaid5VolumeIO volume;
    EXPECT_FALSE(volume.Open(Attach("raid5-two-lost", kVolumeRaid5, members, 12288, 64), 0));
    std::vector<char> sector(kSector, 'x');
    EXPECT_NE(volume.ReadSectors(0, sector.data(), 1), 0u);
}

TEST_F(VolumeLayouts, MirrorFallsBackToTheNextMember)
{
    const std::string image = testsupport::ReadWholeFile(testsupport::TestData("fat16-files.img"));
    const std::string fourK = testsupport::ReadWholeFile(testsupport::TestData("fat16-4k.img"));
    struct Case {
        const char* what;
        Member first;
    };
    // The first member drops out while opening, while reading, or for its sector size; in each
    // case the second has to supply the whole image.
    const Case cases[] = {
        {"first member absent", {image, false, 0, 0, 12288}},
        {"first member fails every read", {"", true, 0, 0, 12288}},
        {"first member has 4096-byte sectors", {fourK, true, 0, 0, 12288, 4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KMirrorVolumeIO volume;
        ASSERT_TRUE(volume.Open(Attach("mirror", kVolumeMirrored, {c.first, {image, true, 0, 0, 12288}}, 12288), 0));
        ExpectReadsBack(volume, image);
    }
    // One usable member is enough to open a mirror; with none Open fails.
    KMirrorVolumeIO volume;
    EXPECT_FALSE(volume.Open(Attach("mirror-none", kVolumeMirrored,
                                    {{image, false, 0, 0, 12288}, {image, false, 0, 0, 12288}}, 12288),
                             0));
}

TEST_F(VolumeLayouts, SpannedPiecesAndGaps)
{
    // Extents of 100 and 50 sectors at volume sectors 0 and 100, 17 and 33 sectors into their disks.
    KSpannedVolumeIO volume;
    // The tags match the device indices Attach gives: of two members, column 0 becomes disk 1 and
    // column 1 becomes disk 0.
    ASSERT_TRUE(volume.Open(Attach("spanned-tagged", kVolumeSpanned,
                                   {{TaggedDisk(1, 300), true, 17, 0, 100}, {TaggedDisk(0, 300), true, 33, 100, 50}},
                                   150),
                            0));
    std::vector<char> buffer(20 * kSector);
    // Sectors 90 to 109 cross the joint at 100: ten come from disk 1, sectors 107 to 116, and ten
    // from disk 0, sectors 33 to 42.
    ASSERT_EQ(volume.ReadSectors(90, buffer.data(), 20), 0u);
    std::string got(buffer.begin(), buffer.end());
    for (uint64_t i = 0; i < 10; ++i) {
        EXPECT_EQ(got.substr(i * kSector, kSector), TaggedSector(1, 17 + 90 + i));
        EXPECT_EQ(got.substr((10 + i) * kSector, kSector), TaggedSector(0, 33 + i));
    }
    EXPECT_EQ(volume.ReadSectors(150, buffer.data(), 1), win32::kFunctionFailed);
    EXPECT_EQ(volume.ReadSectors(145, buffer.data(), 10), win32::kFunctionFailed);   // runs off the end

    // A gap between extents.
    KSpannedVolumeIO gapped;
    ASSERT_TRUE(gapped.Open(Attach("spanned-gap", kVolumeSpanned,
                                   {{TaggedDisk(1, 300), true, 0, 0, 100}, {TaggedDisk(0, 300), true, 0, 120, 50}},
                                   170),
                            0));
    EXPECT_EQ(gapped.ReadSectors(110, buffer.data(), 1), win32::kFunctionFailed);
    // Sectors 95 to 99 are mapped, but the read goes on into the gap at 100, so the call as a
    // whole fails.
    EXPECT_EQ(gapped.ReadSectors(95, buffer.data(), 10), win32::kFunctionFailed);
    // The first sector behind the gap still reads after the two failures.
    EXPECT_EQ(gapped.ReadSectors(120, buffer.data(), 1), 0u);
}

TEST_F(VolumeLayouts, MalformedLayoutsFailWith1627)
{
    const std::string disk = TaggedDisk(0, 1024);
    // opens is the expected result of Open. Whichever it is, the read of one sector at first has
    // to fail.
    struct Case {
        const char* what;
        uint32_t kind;
        std::vector<Member> members;
        uint32_t stripe;
        uint64_t first;
        bool opens;
    };
    // Spanned and striped volumes open even without extents and fail on reading; the mirror,
    // RAID-5 and basic kinds already refuse to open. In the zero-length member case, sector 16
    // with stripe 16 is in unit 1 and so falls on member 1, which has no sectors. The starts near
    // 2^64 catch sums that wrap to a small number.
    const Case cases[] = {
        {"spanned without extents", kVolumeSpanned, {}, 0, 0, true},
        {"striped without extents", kVolumeStriped, {}, 128, 0, true},
        {"RAID-5 without extents", kVolumeRaid5, {}, 128, 0, false},
        {"mirror without extents", kVolumeMirrored, {}, 0, 0, false},
        {"basic without extents", kVolumeBasic, {}, 0, 0, false},
        {"spanned zero-length extent", kVolumeSpanned, {{disk, true, 0, 0, 0}}, 0, 0, true},
        {"spanned zero-length extent at 100", kVolumeSpanned, {{disk, true, 0, 100, 0}}, 0, 100, true},
        {"mirror of zero-length extents", kVolumeMirrored, {{disk, true, 0, 0, 0}, {disk, true, 0, 0, 0}}, 0, 0,
         true},
        {"striped, stripe size 0", kVolumeStriped, {{disk, true, 0, 0, 512}, {disk, true, 0, 0, 512}}, 0, 0, true},
        {"striped, zero-length member", kVolumeStriped, {{disk, true, 0, 0, 512}, {disk, true, 0, 0, 0}}, 16, 16,
         true},
        {"striped, first sector at the end of the address space", kVolumeStriped,
         {{disk, true, 0, 0, 512}, {disk, true, 0, 0, 512}}, 16, ~0ULL, true},
        {"RAID-5, stripe size 0", kVolumeRaid5, {{disk, true, 0, 0, 512}, {disk, true, 0, 0, 512}, {disk, true, 0, 0, 512}},
         0, 0, true},
        {"RAID-5 of one member", kVolumeRaid5, {{disk, true, 0, 0, 512}}, 16, 0, false},
        {"RAID-5, first sector at the end of the address space", kVolumeRaid5,
         {{disk, true, 0, 0, 512}, {disk, true, 0, 0, 512}, {disk, true, 0, 0, 512}}, 16, ~0ULL - 5, true},
        {"simple volume on a disk of 4096-byte sectors", kVolumeSimple, {{disk, true, 0, 0, 128, 4096}}, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<IVolumeIO> volume = MakeVolume(c.kind);
        // 1024 sectors is what two striped members of 512 hold, and what three RAID-5 members of
        // 512 hold besides their parity.
        EXPECT_EQ(volume->Open(Attach("malformed", c.kind, c.members, 1024, c.stripe), 0), c.opens);
        // The buffer holds exactly one 512-byte sector and must come back untouched.
        std::vector<char> sector(kSector, '\x5A');
        EXPECT_EQ(volume->ReadSectors(c.first, sector.data(), 1), win32::kFunctionFailed);
        // The pattern is not zero, so a buffer cleared on failure would be noticed as well.
        EXPECT_EQ(sector, std::vector<char>(kSector, '\x5A'));
        // Without members there is no disk to take a type or a geometry from, so these queries
        // fail too.
        if (c.members.empty()) {
            uint32_t value = 0;
            tagDeviceGeometry geometry;
            EXPECT_EQ(volume->GetDeviceType(value), win32::kFunctionFailed);
            EXPECT_EQ(volume->GetGeometry(geometry), win32::kFunctionFailed);
        }
    }
}

TEST_F(VolumeLayouts, DynamicVolumeOverA4096ByteDiskKeepsItsOwnGeometry)
{
    // A spanned volume whose second disk has 4096-byte sectors: its first piece reads, the second is refused
    // rather than read into a buffer of 512-byte sectors.
    const std::string first = TaggedDisk(1, 64);
    KSpannedVolumeIO volume;
    ASSERT_TRUE(volume.Open(Attach("spanned-4k", kVolumeSpanned,
                                   {{first, true, 0, 0, 64}, {TaggedDisk(0, 64), true, 0, 64, 64, 4096}}, 128),
                            0));
    std::vector<char> buffer(64 * kSector);
    // Exactly the first extent, so the second disk is not needed for it.
    ASSERT_EQ(volume.ReadSectors(0, buffer.data(), 64), 0u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), first);
    std::vector<char> one(kSector);
    EXPECT_EQ(volume.ReadSectors(64, one.data(), 1), win32::kFunctionFailed);
    tagDeviceGeometry geometry;
    ASSERT_EQ(volume.GetGeometry(geometry), 0u);
    // The volume keeps 512-byte sectors, and its 128 sectors are the two extents of 64 counted in
    // that unit.
    EXPECT_EQ(geometry.u32BytesPerSector, 512u);
    EXPECT_EQ(geometry.u64TotalSectors, 128u);
    EXPECT_EQ(geometry.u32TracksPerCylinder, 255u);
}
