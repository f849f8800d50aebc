// The signature-scan reader driven by the scan pass with the test plug-in "signature.api": hit nodes and names,
// sizes of open-ended hits, bounds at the volume's end, the candidate, the tree, copy-out and the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "deepscanreport.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/knodetree.h"
#include "kernel/fs/raw/krawfilesystem.h"
#include "kernel/fs/kscanpass.h"
#include "fakevolumeio.h"
#include "memstorage.h"
#include "testpaths.h"

namespace fs = std::filesystem;
using testsupport::FakeVolumeIO;

namespace {

constexpr uint64_t kMinOpen = 4096;     // the limits the test plug-in's "opn" type gives
constexpr uint64_t kMaxOpen = 262144;

// Every test loads the test plug-in "signature.api" alone: types sig, opn, uns, s/h, fld, txt, end, gss, any (ids
// 4096 to 4104).
class RawReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One folder per test: CTest runs the tests of this program side by side.
        const std::string folder = testsupport::ScratchFolder(
            std::string("rawfilesystem-plugins-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::string target = folder + "/signature.api";
        fs::copy_file(std::string(VARDAMO_TEST_PLUGINS) + "/signature.api", target);
        fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        KRawScanMgr::SetPluginFolderForTests(folder);
    }
    void TearDown() override { KRawScanMgr::SetPluginFolderForTests(""); }
};

// The hit nodes of a reader, by first sector.
std::map<uint64_t, const tagRawFileNode*> Hits(KRawFileSystem& reader)
{
    std::map<uint64_t, const tagRawFileNode*> hits;
    KRawFileNode& table = reader.GetNodeTable();
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const tagRawFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (r->u32Id >= KRawFileSystem::kFirstFileId)
            hits[r->u64Created] = r;
    }
    return hits;
}

// One scan pass of the reader over a volume of these bytes.
bool ScanPass(std::vector<uint8_t> bytes, KRawFileSystem& reader)
{
    FakeVolumeIO volume(std::move(bytes));
    IFileSystem* readers[] = {&reader};
    return KScanPass().Run(&volume, readers) == 0;
}

void Plant(std::vector<uint8_t>& bytes, uint64_t sector, const char* magic, uint32_t length = 0)
{
    uint8_t* at = bytes.data() + sector * 512;
    std::memcpy(at, magic, 8);
    for (int i = 0; i < 4; ++i)
        at[8 + i] = static_cast<uint8_t>(length >> (8 * i));
}

// First sectors of a FAT image's root files, as The Sleuth Kit sees them.
std::map<std::string, uint64_t> FirstSectorsByTsk(const std::string& image)
{
    std::map<std::string, uint64_t> result;
    std::istringstream fls(testsupport::RunCommand("fls -p '" + image + "'"));
    std::string line;
    while (std::getline(fls, line)) {
        if (line.rfind("r/r ", 0) != 0 || line.find('$') != std::string::npos)
            continue;
        const size_t colon = line.find(':');
        const std::string inode = line.substr(4, colon - 4);
        const std::string name = line.substr(line.find('\t') + 1);
        std::istringstream istat(testsupport::RunCommand("istat '" + image + "' " + inode));
        std::string row;
        while (std::getline(istat, row))
            if (row == "Sectors:" && std::getline(istat, row))
                result[name] = std::stoull(row);
    }
    return result;
}

struct Expect {
    const char* file;
    const char* name;
    uint64_t size;
};

// What the deep scan finds on deepscan-fat16.img, given where each file starts.
std::vector<Expect> ExpectedFatHits(const std::map<std::string, uint64_t>& at)
{
    return {
        {"A.SIG", "Recovered_sig_file(1).sig", 3000},
        {"B.OPN", "Recovered_opn_file(1).opn", (at.at("C.SIG") - at.at("B.OPN")) * 512},   // up to the next hit
        {"C.SIG", "Recovered_sig_file(2).sig", 300000},
        {"D.OPN", "Recovered_opn_file(2).opn", kMinOpen},   // the next hit is 2 sectors on: raised to the minimum
        {"U.UNS", "Recovered_uns_file(1).uns", (at.at("E.SIG") - at.at("U.UNS")) * 512},   // no limits
        {"E.SIG", "Recovered_sig_file(3).sig", 70001},
        {"F.OPN", "Recovered_opn_file(3).opn", kMaxOpen},   // the last hit: to the volume's end, cut to the maximum
    };
}

std::vector<std::string> Children(const KNodeTree& tree, const tagTreeNode* node)
{
    std::vector<std::string> names;
    for (const tagTreeNode* c = tree.GetFirstChild(node); c != nullptr; c = tree.GetNextSibling(c))
        names.push_back(c->pRecord->pName);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(RawReader, DeepScanOfAFatImageNamesSizesAndSavesItsFiles)
{
    const std::string image = testsupport::TestData("deepscan-fat16.img");
    const std::map<std::string, uint64_t> at = FirstSectorsByTsk(image);
    ASSERT_EQ(at.size(), 7u) << "fls/istat did not list the image";
    std::unique_ptr<FakeVolumeIO> volume = FakeVolumeIO::FromFile(image);
    ASSERT_NE(volume, nullptr);

    KRawFileSystem reader;
    IFileSystem* readers[] = {&reader};
    KScanPass pass;
    ASSERT_EQ(pass.Run(volume.get(), readers), 0u);
    EXPECT_EQ(pass.GetCounters().u32RawFilesFound, 7u);

    const std::vector<Expect> expected = ExpectedFatHits(at);
    const auto hits = Hits(reader);
    ASSERT_EQ(hits.size(), 7u);
    const std::string out = testsupport::ScratchFolder("rawfilesystem-fat");
    const std::string bytes = testsupport::ReadWholeFile(image);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.file);
        ASSERT_EQ(hits.count(at.at(e.file)), 1u);
        const tagRawFileNode* node = hits.at(at.at(e.file));
        EXPECT_STREQ(node->pName, e.name);
        EXPECT_EQ(node->u64Size, e.size);
        EXPECT_EQ(node->u16FieldMask, 0x87);
        EXPECT_EQ(node->u8State, kStateRaw);
        EXPECT_EQ(node->u16Attributes, 0);

        const std::string path = KRawSupport::JoinOutputPath(out, node->pName);
        ASSERT_EQ(reader.SaveFile(node, path), 0u);
        const std::string saved = testsupport::ReadWholeFile(path);
        const std::string original = testsupport::ReadWholeFile(testsupport::TestData("deepscan-files/") + e.file);
        ASSERT_EQ(saved.size(), e.size);
        // The file's own bytes come first (all of it for the typed sizes), then what follows it on the volume.
        EXPECT_EQ(saved.substr(0, original.size()), original.substr(0, saved.size()));
        EXPECT_EQ(saved, bytes.substr(at.at(e.file) * 512, e.size));
    }

    // The candidate, and the folders named with their counts once the pass is over.
    uint32_t count = 0;
    ASSERT_TRUE(reader.GetFsInfoCount(&count));
    EXPECT_EQ(count, 1u);
    tagFsInfo info;
    ASSERT_TRUE(reader.GetFsInfo(0, &info));
    EXPECT_EQ(info.u16RecordSize, 165);
    EXPECT_EQ(info.nFsCode, 0);
    EXPECT_EQ(info.u16SectorsPerCluster, 1);
    EXPECT_EQ(info.u64SectorCount, 8192u);
    EXPECT_STREQ(info.szLabel, "files found via Deep Scan");
    EXPECT_EQ(info.u32FilesMatched, 7u);
    KRawFileNode& table = reader.GetNodeTable();
    EXPECT_STREQ(table.GetNode(0)->pName, "(files found via Deep Scan)");
    EXPECT_STREQ(table.GetNode(1)->pName, "Lost Files");
    const char* folders[] = {"Signature file(3)", "Open-ended file(3)", "Unsized file(1)", "Slashed file(0)",
                             "Flood file(0)"};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(table.GetNode(2 + i)->pName, folders[i]);
        EXPECT_EQ(table.GetNode(2 + i)->u32Id, 4096 + i);
    }

    // The tree: one folder per type that found something, each with its files.
    KNodeTree tree;
    ASSERT_EQ(reader.BuildFileTree(&tree), 0u);
    EXPECT_EQ(Children(tree, tree.GetRoot()),
              (std::vector<std::string>{"Open-ended file(3)", "Signature file(3)", "Unsized file(1)"}));
    for (const tagTreeNode* f = tree.GetFirstChild(tree.GetRoot()); f != nullptr; f = tree.GetNextSibling(f)) {
        if (std::string(f->pRecord->pName) == "Unsized file(1)") {
            EXPECT_EQ(Children(tree, f), std::vector<std::string>{"Recovered_uns_file(1).uns"});
        }
    }
}

TEST_F(RawReader, OpenEndedHitsEndAtTheNextHitOnTheDiskAndNothingRunsPastTheVolume)
{
    struct Planted {
        uint64_t sector;
        const char* magic;
        uint32_t length;
        uint64_t size;   // expected
    };
    struct Scenario {
        const char* what;
        std::vector<Planted> planted;
    };
    const Scenario scenarios[] = {
        {"a size-0 hit of a type without limits ends where the next hit begins",
         {{100, "VDMOUNS1", 0, 50 * 512}, {150, "VDMOSIG1", 1000, 1000}}},
        // Handled in type order, uns at 50 comes after opn at 100; it does not end opn, which runs to sig at 180.
        {"a hit earlier on the disk does not end an open file",
         {{50, "VDMOUNS1", 0, 50 * 512}, {100, "VDMOOPN1", 0, 80 * 512}, {180, "VDMOSIG1", 600, 600}}},
        {"the next hit in the next chunk, closer than the minimum",
         {{511, "VDMOOPN1", 0, kMinOpen}, {512, "VDMOSIG1", 700, 700}}},
        {"the last hit runs to the volume's end, with no minimum", {{1195, "VDMOOPN1", 0, 5 * 512}}},
        {"the last hit is cut to its maximum", {{600, "VDMOOPN1", 0, kMaxOpen}}},
        {"the last hit of a type without limits runs to the end", {{1100, "VDMOUNS1", 0, 100 * 512}}},
        {"a size from a header is cut at the volume's end", {{1150, "VDMOSIG1", 10000000, 50 * 512}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        std::vector<uint8_t> bytes = testsupport::PatternBytes(1200 * 512);
        for (const Planted& p : s.planted)
            Plant(bytes, p.sector, p.magic, p.length);
        FakeVolumeIO volume(std::move(bytes));
        KRawFileSystem reader;
        IFileSystem* readers[] = {&reader};
        KScanPass pass;
        ASSERT_EQ(pass.Run(&volume, readers), 0u);
        const auto hits = Hits(reader);
        ASSERT_EQ(hits.size(), s.planted.size());
        for (const Planted& p : s.planted) {
            ASSERT_EQ(hits.count(p.sector), 1u) << p.sector;
            EXPECT_EQ(hits.at(p.sector)->u64Size, p.size) << p.sector;
        }
    }
}

TEST_F(RawReader, TextInsideASizedFileOfAnotherTypeIsNoFile)
{
    std::vector<uint8_t> bytes = testsupport::PatternBytes(2000 * 512);
    Plant(bytes, 10, "VDMOSIG1", 8 * 512);    // sectors 10 to 17
    Plant(bytes, 12, "VDMOTXT1", 1024);       // inside it
    Plant(bytes, 16, "VDMOTXT1", 1024);       // ends exactly with it
    Plant(bytes, 17, "VDMOTXT1", 1024);       // runs past its end
    Plant(bytes, 500, "VDMOSIG1", 100 * 512); // sectors 500 to 599, across the buffers that start at 0 and 512
    Plant(bytes, 560, "VDMOTXT1", 2048);      // inside it, in the next buffer
    Plant(bytes, 700, "VDMOOPN1");            // size 0: sized later, so it holds nothing
    Plant(bytes, 702, "VDMOTXT1", 600);
    Plant(bytes, 800, "VDMOTXT1", 4096);      // text inside text stays
    Plant(bytes, 802, "VDMOTXT1", 512);
    Plant(bytes, 900, "VDMOSIG1", 4 * 512);   // two files side by side: text across both lies in neither
    Plant(bytes, 904, "VDMOSIG1", 4 * 512);
    Plant(bytes, 902, "VDMOTXT1", 2048);
    Plant(bytes, 1000, "VDMOGSS1", 8 * 512);  // a size its type guessed hides nothing
    Plant(bytes, 1002, "VDMOTXT1", 1024);
    Plant(bytes, 1990, "VDMOSIG1", 100 * 512); // nor does a size cut at the volume's end
    Plant(bytes, 1995, "VDMOTXT1", 1024);
    KRawFileSystem reader;
    ASSERT_TRUE(ScanPass(std::move(bytes), reader));
    std::map<uint64_t, uint64_t> txt;
    for (const auto& [sector, node] : Hits(reader))
        if (node->u32ParentId == 4101)
            txt[sector] = node->u64Size;
    EXPECT_EQ(txt, (std::map<uint64_t, uint64_t>{
                       {17, 1024}, {702, 600}, {800, 4096}, {802, 512}, {902, 2048}, {1002, 1024}, {1995, 1024}}));
    EXPECT_EQ(reader.GetNodeTable().GetNode(2 + 5)->pName, std::string("Text file(7)"));
    tagFsInfo info;
    ASSERT_TRUE(reader.GetFsInfo(0, &info));
    EXPECT_EQ(info.u32FilesMatched, 7u + 7u);
}

TEST_F(RawReader, TextIsHeldUntilTheFileThatHoldsItCanNoLongerBeReported)
{
    // A file reported where it ends, two buffers after a text hit inside it: the text is still left out. Text
    // outside it becomes a file, also the text near the volume's end, which is held until the pass ends.
    std::vector<uint8_t> bytes = testsupport::PatternBytes(3000 * 512);
    Plant(bytes, 100, "VDMOTXT1", 1024);
    Plant(bytes, 300, "VDMOTXT1", 1024);
    Plant(bytes, 1300, "VDMOEND1", 1100);    // sectors 200 to 1300
    Plant(bytes, 2990, "VDMOTXT1", 1024);
    KRawFileSystem reader;
    ASSERT_TRUE(ScanPass(std::move(bytes), reader));
    std::map<uint64_t, std::string> found;
    for (const auto& [sector, node] : Hits(reader))
        found[sector] = node->pName;
    EXPECT_EQ(found, (std::map<uint64_t, std::string>{{100, "Recovered_txt_file(1).txt"},
                                                      {200, "Recovered_end_file(1).end"},
                                                      {2990, "Recovered_txt_file(2).txt"}}));
}

TEST_F(RawReader, PlainTextWhereAnotherTypesFileBeginsIsThatFile)
{
    // Sectors that begin "VDMOTXT1" are hits of txt and of any: the file is told once, by txt. Those that begin
    // "VDMOTXT2" are plain text alone, and stay, also in the next buffer and near the volume's end.
    std::vector<uint8_t> bytes = testsupport::PatternBytes(1200 * 512);
    Plant(bytes, 10, "VDMOTXT1", 1024);
    Plant(bytes, 50, "VDMOTXT2", 700);
    Plant(bytes, 600, "VDMOTXT1", 2048);
    Plant(bytes, 1190, "VDMOTXT2", 512);
    KRawFileSystem reader;
    ASSERT_TRUE(ScanPass(std::move(bytes), reader));
    std::map<uint64_t, std::string> found;
    for (const auto& [sector, node] : Hits(reader))
        found[sector] = node->pName;
    EXPECT_EQ(found, (std::map<uint64_t, std::string>{{10, "Recovered_txt_file(1).txt"},
                                                      {50, "Recovered_any_file(1).any"},
                                                      {600, "Recovered_txt_file(2).txt"},
                                                      {1190, "Recovered_any_file(2).any"}}));
    tagFsInfo info;
    ASSERT_TRUE(reader.GetFsInfo(0, &info));
    EXPECT_EQ(info.u32FilesMatched, 4u);
}

TEST_F(RawReader, NamesAreSafeAndBoundedAndOnlySelectedTypesScan)
{
    std::vector<uint8_t> bytes = testsupport::PatternBytes(64 * 512);
    Plant(bytes, 3, "VDMOSLH1", 100);
    Plant(bytes, 9, "VDMOSIG1", 100);
    FakeVolumeIO volume(std::move(bytes));
    KRawFileSystem reader;
    {
        KRawScanMgr registry;
        registry.SetTypeSelected(0, false);   // sig
    }
    IFileSystem* readers[] = {&reader};
    KScanPass pass;
    ASSERT_EQ(pass.Run(&volume, readers), 0u);
    const auto hits = Hits(reader);
    ASSERT_EQ(hits.size(), 1u);
    // The extension "s/h" cannot make the file leave the folder it is saved into.
    EXPECT_STREQ(hits.at(3)->pName, "Recovered_s_h_file(1).s_h");
    EXPECT_STREQ(reader.GetNodeTable().GetNode(2)->pName, "Signature file(0)");
    {
        KRawScanMgr registry;
        registry.SetTypeSelected(0, true);
    }

    EXPECT_EQ(KRawFileSystem::HitName("jpg", 2), "Recovered_jpg_file(2).jpg");
    EXPECT_LT(KRawFileSystem::HitName(std::string(400, 'x'), UINT32_MAX).size(), KRawFileSystem::kNameBufferSize);
    const std::string longName(400, 'n');

    // A detector gone wrong is taken at its word only as far as one hit per sector of the buffer, and one more.
    std::vector<uint8_t> flood = testsupport::PatternBytes(40 * 512);
    Plant(flood, 5, "VDMOFLD1");
    FakeVolumeIO floodVolume(std::move(flood));
    KRawFileSystem flooded;
    IFileSystem* floodReaders[] = {&flooded};
    ASSERT_EQ(KScanPass().Run(&floodVolume, floodReaders), 0u);
    EXPECT_EQ(flooded.GetNodeTable().GetCount(), 2 + 9 + 41);   // root, Lost Files, nine folders, the hits
    EXPECT_EQ(KRawFileSystem::FolderName(longName, UINT32_MAX).size(), KRawFileSystem::kNameBufferSize - 1);
}

TEST_F(RawReader, PassLifecycleRootNameAndCandidate)
{
    FakeVolumeIO volume(testsupport::PatternBytes(40 * 512));
    volume.SetVolumeIndex(3);
    KRawFileSystem reader;
    EXPECT_EQ(reader.Begin_ScanFS(), 16u);   // no volume

    reader.SetVolumeEntryLookup([&](uint32_t index, tagVolumeInfo& entry) {
        if (index != 3)
            return false;
        entry.strDriveLetter = "C:";
        entry.strLabel = "Data";
        entry.pVolumeIO = &volume;
        return true;
    });
    reader.SetVolume(&volume);
    ASSERT_EQ(reader.Begin_ScanFS(), 0u);
    EXPECT_STREQ(reader.GetNodeTable().GetNode(0)->pName, "C:\\(Data)");
    uint32_t count = 99;
    tagFsInfo info;
    EXPECT_FALSE(reader.GetFsInfoCount(&count));   // not before the pass has ended
    EXPECT_FALSE(reader.GetFsInfo(0, &info));
    std::vector<uint8_t> chunk = volume.Bytes();
    tagScanCounters counters;
    EXPECT_EQ(reader.ScanFS(&counters, 0, chunk.data(), 40), 0u);
    EXPECT_EQ(reader.ScanFS(&counters, 0, nullptr, 40), 17u);
    EXPECT_EQ(reader.End_ScanFS(), 0u);
    ASSERT_TRUE(reader.GetFsInfoCount(&count));   // a pass that found nothing
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(reader.GetFsInfo(0, &info));
    EXPECT_FALSE(reader.GetFsInfo(1, &info));
    EXPECT_FALSE(reader.GetFsInfo(0, nullptr));

    // The factory of readers makes this reader for kind 4.
    KFileSystemMgr manager;
    EXPECT_NE(dynamic_cast<KRawFileSystem*>(manager.CreateFileSystem(kKindRaw)), nullptr);
}

TEST_F(RawReader, SavedStateLoadsBackAndCutStreamsAreRefused)
{
    std::vector<uint8_t> bytes = testsupport::PatternBytes(600 * 512);
    Plant(bytes, 10, "VDMOSIG1", 2000);
    Plant(bytes, 520, "VDMOOPN1");
    FakeVolumeIO volume(std::move(bytes));
    KRawFileSystem reader;
    IFileSystem* readers[] = {&reader};
    KScanPass pass;
    ASSERT_EQ(pass.Run(&volume, readers), 0u);
    testsupport::MemoryStorage stream;
    ASSERT_EQ(reader.Save(&stream), 1u);

    KRawFileSystem loaded;
    testsupport::MemoryStorage in(stream.Bytes());
    ASSERT_EQ(loaded.Load(&in), 1u);
    EXPECT_EQ(in.ReadPosition(), stream.Bytes().size());
    tagFsInfo a;
    tagFsInfo b;
    ASSERT_TRUE(reader.GetFsInfo(0, &a));
    ASSERT_TRUE(loaded.GetFsInfo(0, &b));   // at once, without a pass
    uint8_t ea[tagFsInfo::kSize];
    uint8_t eb[tagFsInfo::kSize];
    a.Encode(ea);
    b.Encode(eb);
    EXPECT_EQ(std::memcmp(ea, eb, tagFsInfo::kSize), 0);
    // The same table, record for record: saved again, it gives the same bytes.
    ASSERT_EQ(loaded.GetNodeTable().GetCount(), reader.GetNodeTable().GetCount());
    EXPECT_STREQ(loaded.GetNodeTable().GetNode(2)->pName, "Signature file(1)");
    testsupport::MemoryStorage again;
    ASSERT_EQ(loaded.Save(&again), 1u);
    EXPECT_EQ(again.Bytes(), stream.Bytes());
    // Streams cut anywhere, or claiming more records than they hold, load what is there and report it.
    const std::vector<uint8_t>& whole = stream.Bytes();
    for (size_t cut : {size_t(0), size_t(3), size_t(100), size_t(169), size_t(176), size_t(180), whole.size() - 1}) {
        testsupport::MemoryStorage part(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        KRawFileSystem partial;
        EXPECT_EQ(partial.Load(&part), 0u) << cut;
        uint32_t count = 0;
        partial.GetFsInfoCount(&count);
    }
    std::vector<uint8_t> claim(whole.begin(), whole.begin() + 177);
    claim.insert(claim.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    testsupport::MemoryStorage lying(claim);
    KRawFileSystem liar;
    EXPECT_EQ(liar.Load(&lying), 0u);
    EXPECT_EQ(liar.GetNodeTable().GetCount(), 0);
}

TEST_F(RawReader, CopyOutStopsAtTheVolumesEnd)
{
    FakeVolumeIO volume(testsupport::PatternBytes(100 * 512));
    KRawFileSystem reader;
    tagRawFileNode node{};
    char name[] = "Recovered_sig_file(1).sig";
    node.pName = name;
    node.u16FieldMask = 0x87;
    node.u8State = kStateRaw;
    node.u64Created = 90;
    node.u64Size = 1 << 20;   // a size from a saved result that runs past the volume
    const std::string out = testsupport::ScratchFolder("rawfilesystem-bounds");
    EXPECT_EQ(reader.SaveFile(&node, out + "/a"), 87u);   // no volume
    reader.SetVolume(&volume);
    ASSERT_EQ(reader.SaveFile(&node, out + "/b"), 0u);
    const std::string saved = testsupport::ReadWholeFile(out + "/b");
    EXPECT_EQ(saved.size(), 10u * 512);
    EXPECT_EQ(std::memcmp(saved.data(), volume.Bytes().data() + 90 * 512, saved.size()), 0);
    std::unique_ptr<IOutStream> stream(reader.OpenStream(&node));
    ASSERT_NE(stream, nullptr);
    uint64_t size = 0;
    stream->GetSize(&size);
    EXPECT_EQ(size, 10u * 512);

    node.u64Created = 100;   // starts past the end
    EXPECT_EQ(reader.SaveFile(&node, out + "/c"), 87u);
    EXPECT_EQ(reader.OpenStream(&node), nullptr);
    node.u64Created = 5;
    node.u8State = 0;        // not a raw node
    EXPECT_EQ(reader.SaveFile(&node, out + "/d"), 87u);
    EXPECT_FALSE(fs::exists(out + "/c"));
    EXPECT_FALSE(fs::exists(out + "/d"));
}

TEST_F(RawReader, DeepScanReportListsHitsThenCountsPerType)
{
    std::vector<uint8_t> bytes = testsupport::PatternBytes(1000 * 512);
    Plant(bytes, 7, "VDMOSIG1", 1500);
    Plant(bytes, 600, "VDMOUNS1");
    Plant(bytes, 650, "VDMOSIG1", 513);
    FakeVolumeIO volume(std::move(bytes));
    std::string text;
    std::string notes;
    std::string error;
    ASSERT_TRUE(harness::DeepScanReport(&volume, {"sig", "uns"}, text, notes, error)) << error;
    EXPECT_EQ(text,
              "sig\t7\t1500\tRecovered_sig_file(1).sig\n"
              "sig\t650\t513\tRecovered_sig_file(2).sig\n"
              "uns\t600\t25600\tRecovered_uns_file(1).uns\n"
              "sig\t2\tSignature file\n"
              "uns\t1\tUnsized file\n");
    EXPECT_EQ(notes, "");

    text.clear();
    volume.FailSector(10);
    ASSERT_TRUE(harness::DeepScanReport(&volume, {}, text, notes, error));
    EXPECT_EQ(text,
              "sig\t650\t513\tRecovered_sig_file(1).sig\n"
              "uns\t600\t25600\tRecovered_uns_file(1).uns\n"
              "sig\t1\tSignature file\nopn\t0\tOpen-ended file\nuns\t1\tUnsized file\ns/h\t0\tSlashed file\n"
              "fld\t0\tFlood file\ntxt\t0\tText file\nend\t0\tEnding file\ngss\t0\tGuessed file\n"
              "any\t0\tAny text\n");
    EXPECT_EQ(notes, "read errors: 512 sectors in 1 chunks\n");
    EXPECT_FALSE(harness::DeepScanReport(&volume, {"jpg"}, text, notes, error));
    EXPECT_NE(error.find("\"jpg\""), std::string::npos);
}

TEST(DeepScanHarness, ListsTheHitsOfAFatImageThenTheCounts)
{
    // The harness loads the plug-ins of its own folder: a copy of it beside the test plug-in.
    const std::string folder = testsupport::ScratchFolder("deepscan-harness");
    fs::copy_file(VARDAMO_HARNESS, folder + "/vardamo-harness");
    fs::copy_file(std::string(VARDAMO_TEST_PLUGINS) + "/signature.api", folder + "/signature.api");
    fs::permissions(folder + "/signature.api", fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string image = testsupport::TestData("deepscan-fat16.img");
    const std::map<std::string, uint64_t> at = FirstSectorsByTsk(image);
    ASSERT_EQ(at.size(), 7u) << "fls/istat did not list the image";
    int code = -1;
    const std::string out = testsupport::RunCommand(
        "'" + folder + "/vardamo-harness' deepscan --image '" + image + "' sig opn uns 2>/dev/null", &code);
    ASSERT_EQ(code, 0);
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u) << out;
    std::vector<std::string> expected;
    for (const Expect& e : ExpectedFatHits(at)) {
        const std::string ext = std::string(e.name).substr(std::string(e.name).size() - 3);
        expected.push_back(ext + "\t" + std::to_string(at.at(e.file)) + "\t" + std::to_string(e.size) + "\t" + e.name);
    }
    std::vector<std::string> hits(lines.begin(), lines.begin() + 7);
    std::sort(hits.begin(), hits.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hits, expected);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()),
              (std::vector<std::string>{"sig\t3\tSignature file", "opn\t3\tOpen-ended file", "uns\t1\tUnsized file"}));

    // An extension that no registered type has is an error.
    testsupport::RunCommand("'" + folder + "/vardamo-harness' deepscan --image '" + image + "' jpg 2>/dev/null", &code);
    EXPECT_EQ(code, 2);
}

#ifdef VARDAMO_QUILLET
namespace {

void PutBytes(std::vector<uint8_t>& bytes, size_t at, const std::string& what)
{
    std::memcpy(bytes.data() + at, what.data(), what.size());
}

std::string BoxHeader(uint32_t size, const char* type)
{
    std::string box(8, '\0');
    for (int i = 0; i < 4; ++i)
        box[i] = static_cast<char>(size >> (24 - 8 * i));
    box.replace(4, 4, type, 4);
    return box;
}

std::string Prose(size_t n)
{
    std::string text;
    while (text.size() < n)
        text += "Sectors of a lost volume, read one after another.\n";
    return text.substr(0, n);
}

}  // namespace

TEST(RawReaderWithQuillet, NoSizeCutOrGuessedHidesTextAndEachFileIsToldOnce)
{
    const std::string folder = testsupport::ScratchFolder("rawreader-quillet");
    fs::copy_file(VARDAMO_QUILLET, folder + "/Quillet.api", fs::copy_options::overwrite_existing);
    KRawScanMgr::SetPluginFolderForTests(folder);
    std::vector<uint8_t> bytes(400 * 512, 0);
    // A 3GP as ffmpeg writes it, then bytes that read as a box of 3 GB: the movie ends before them.
    const std::string brand("\0\0\0\x1c" "ftyp" "3gp4" "\0\0\x02\0" "3gp4" "isom" "iso2", 28);
    PutBytes(bytes, 0, brand + BoxHeader(8, "free") + BoxHeader(6000, "mdat"));
    PutBytes(bytes, 28 + 8 + 6000, BoxHeader(700, "moov"));
    PutBytes(bytes, 28 + 8 + 6000 + 700, BoxHeader(0xB3A1C02Eu, "k7:Q"));
    // Text files after it.
    PutBytes(bytes, 20 * 512, Prose(700));
    PutBytes(bytes, 40 * 512, Prose(3000));
    // A PNG whose end is never found, closed by the next PNG: its size is a guess, which hides no text.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    PutBytes(bytes, 100 * 512, png);
    PutBytes(bytes, 102 * 512, Prose(600));
    PutBytes(bytes, 110 * 512, png);
    PutBytes(bytes, 110 * 512 + 300, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    // An XML file: one hit, of its own type, not a second one of plain text.
    PutBytes(bytes, 200 * 512, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<notes>\n" + Prose(900) + "</notes>\n");
    // An HTML file whose end tag is missing is closed by the next one, a guess: its plain text stays beside it.
    PutBytes(bytes, 250 * 512, "<html>\n<body>\n" + Prose(2000));
    PutBytes(bytes, 270 * 512, "<html>\n<body>\n" + Prose(700) + "</body>\n</html>\n");
    KRawFileSystem reader;
    ASSERT_TRUE(ScanPass(std::move(bytes), reader));
    KRawScanMgr::SetPluginFolderForTests("");
    std::map<uint64_t, std::pair<std::string, uint64_t>> found;
    for (const auto& [sector, node] : Hits(reader))
        found[sector] = {node->pName, node->u64Size};
    const uint64_t xml = 47 + 900 + 9;
    found.erase(250);   // two files there, looked at below
    EXPECT_EQ(found, (std::map<uint64_t, std::pair<std::string, uint64_t>>{
                         {0, {"Recovered_3gp_file(1).3gp", 28 + 8 + 6000 + 700}},
                         {20, {"Recovered_txt_file(1).txt", 700}},
                         {40, {"Recovered_txt_file(2).txt", 3000}},
                         {100, {"Recovered_png_file(1).png", 10 * 512}},
                         {102, {"Recovered_txt_file(3).txt", 600}},
                         {110, {"Recovered_png_file(2).png", 312}},
                         {200, {"Recovered_xml_file(1).xml", xml}},
                         {270, {"Recovered_htm_file(2).htm", 14 + 700 + 16}}}));
    // Beside the guessed HTML file at sector 250, the plain text that ends where its bytes do.
    std::map<std::string, uint64_t> at250;
    KRawFileNode& table = reader.GetNodeTable();
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const tagRawFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (r->u32Id >= KRawFileSystem::kFirstFileId && r->u64Created == 250)
            at250[r->pName] = r->u64Size;
    }
    EXPECT_EQ(at250, (std::map<std::string, uint64_t>{{"Recovered_htm_file(1).htm", 20 * 512},
                                                      {"Recovered_txt_file(4).txt", 14 + 2000}}));
}
#endif
