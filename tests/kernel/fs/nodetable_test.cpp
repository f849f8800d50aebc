// Node tables, their saved stream, the candidate record and the reader manager.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/base/kstoragestream.h"
#include "kernel/fs/tagfsinfo.h"
#include "memstorage.h"
#include "nullfilesystem.h"
#include "fakevolumeio.h"
#include "testpaths.h"

using testsupport::MemoryStorage;

namespace {

// "d4 00 0b" -> bytes; spaces and line breaks are ignored.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    std::string digits;
    // Separators are dropped before pairing, so "d4 00 0b" becomes "d4000b" and then three bytes.
    // The cast matters because isxdigit has undefined behaviour for a negative char other than
    // EOF.
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Digits are taken two at a time; the i + 1 bound means an odd digit at the end is dropped
    // instead of being read as half a byte.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Joins the parts in the order given, so an expected stream can be written as its separate pieces:
// count and name, common record, reader-specific tail.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Sets the fields that the record types share. The name pointer, the reserved byte and the fields
// of one reader kind, such as u32FirstCluster, are left alone, so a test that needs them must set
// them itself.
void Fill(tagFileNode* r, uint16_t mask, uint64_t size, uint64_t created, uint64_t modified, uint16_t attributes,
          uint8_t state, uint32_t id, uint32_t parent)
{
    r->u16FieldMask = mask;
    r->u64Size = size;
    r->u64Created = created;
    r->u64Modified = modified;
    r->u16Attributes = attributes;
    r->u8State = state;
    r->u32Id = id;
    r->u32ParentId = parent;
}

// The common 42 bytes of the record that every golden case below fills the same way, name field 0.
const std::string kCommonRecordHex =
    "9f 00"                      // field mask 0x9F
    "00 00 00 00"                // name pointer: 0
    "88 77 66 55 44 33 22 11"    // size
    "01 02 03 04 05 06 07 08"    // created
    "11 12 13 14 15 16 17 18"    // modified
    "20 08"                      // attributes 0x820
    "13 00"                      // state 0x13, reserved
    "2a 00 00 00"                // id 42
    "05 00 00 00";               // parent 5

}  // namespace

// Pins the packed layout byte by byte, since a round trip alone would not notice a field that
// moved or changed its byte order in both directions.
TEST(TagFsInfo, GoldenBytesAndLabelTermination)
{
    tagFsInfo info;
    info.u16RecordSize = 212;
    info.nFsCode = -1;
    info.u16SectorsPerCluster = 8;
    info.u64FirstSector = 0x0102030405060708ULL;
    info.u64SectorCount = 0x1000;
    std::strcpy(info.szLabel, "DATA");
    info.u32FilesMatched = 12345;
    info.u32FoldersMatched = 7;
    info.u32Score = 0xA0B0C0D0;
    info.u8ReaderByte = 0x5A;
    std::vector<uint8_t> bytes(tagFsInfo::kSize);
    info.Encode(bytes.data());
    // Numbers are little-endian with no padding: 2 + 4 + 2 + 8 + 8 puts the label at offset 24.
    // Its four letters and 124 zeros fill 128 bytes, three 32-bit numbers follow from offset 152,
    // and the reader byte at 164 makes 165.
    std::vector<uint8_t> golden = Concat({Hex("d4 00  ff ff ff ff  08 00  08 07 06 05 04 03 02 01"
                                              "00 10 00 00 00 00 00 00  44 41 54 41"),
                                          std::vector<uint8_t>(124, 0),
                                          Hex("39 30 00 00  07 00 00 00  d0 c0 b0 a0  5a")});
    ASSERT_EQ(golden.size(), 165u);
    EXPECT_EQ(bytes, golden);

    // Decoding starts from the hand-written bytes and not from Encode's output, so an error that
    // both directions share cannot cancel itself out.
    tagFsInfo back = tagFsInfo::Decode(golden.data());
    EXPECT_EQ(back.u16RecordSize, 212);
    EXPECT_EQ(back.nFsCode, -1);
    EXPECT_EQ(back.u64FirstSector, info.u64FirstSector);
    EXPECT_STREQ(back.szLabel, "DATA");
    EXPECT_EQ(back.u32Score, 0xA0B0C0D0u);
    EXPECT_EQ(back.u8ReaderByte, 0x5A);

    // A label of 128 bytes without a terminator from a file still ends inside the field.
    std::memset(golden.data() + 24, 'x', 128);
    // The last of the 128 bytes has to give way to the terminator, which leaves 127 characters.
    // Without that, strlen would run on past the label.
    EXPECT_EQ(std::strlen(tagFsInfo::Decode(golden.data()).szLabel), 127u);

    MemoryStorage storage;
    KStorageWriter writer(&storage);
    ASSERT_TRUE(info.Write(writer));
    KStorageReader reader(&storage);
    tagFsInfo read;
    ASSERT_TRUE(read.Read(reader));
    // Compares the whole field and not just the text, so the bytes after the terminator must come
    // back unchanged too.
    EXPECT_EQ(std::memcmp(read.szLabel, info.szLabel, 128), 0);
    // The first Read used up the only record, so a second one must report failure at the end of
    // the storage.
    EXPECT_FALSE(read.Read(reader));  // nothing left
}

// The three tables get the same name and common values, so their streams may differ only in what
// each reader kind appends to the record.
TEST(KFileNode, GoldenRecordBytesOfEachReaderKind)
{
    KNtfsFileNode ntfs;
    tagNtfsFileNode* n = ntfs.AddNamedNode("ab");
    ASSERT_NE(n, nullptr);
    Fill(n, 0x9F, 0x1122334455667788ULL, 0x0807060504030201ULL, 0x1817161514131211ULL, 0x820, 0x13, 42, 5);
    // The sector number comes from a callback and is not set on the record. 0x0000000100000200 has
    // a bit above the low 32, so the expected tail "00 02 00 00 01 00 00 00" also shows that all
    // eight bytes are saved.
    ntfs.SetRecordSectors([](const tagNtfsFileNode&) { return 0x0000000100000200ULL; });
    KFatFileNode fat;
    tagFatFileNode* f = fat.AddNamedNode("ab");
    Fill(f, 0x9F, 0x1122334455667788ULL, 0x0807060504030201ULL, 0x1817161514131211ULL, 0x820, 0x13, 42, 5);
    f->u32FirstCluster = 0xCAFE;
    KRawFileNode raw;
    tagRawFileNode* r = raw.AddNamedNode("ab");
    Fill(r, 0x9F, 0x1122334455667788ULL, 0x0807060504030201ULL, 0x1817161514131211ULL, 0x820, 0x13, 42, 5);

    const std::vector<uint8_t> head = Hex("01 00 00 00  02 00 00 00  61 62");  // one record named "ab"
    // The record size is the 42 common bytes plus the tail: 42 + 8 = 50, 42 + 4 = 46, and 42
    // alone. It leaves out the name and its length, which come before the record in the stream.
    struct Case {
        KFileNode* table;
        std::string tail;
        size_t recordSize;
    } cases[] = {
        {&ntfs, "00 02 00 00 01 00 00 00", 50},
        {&fat, "fe ca 00 00", 46},
        {&raw, "", 42},
    };
    for (const Case& c : cases) {
        MemoryStorage storage;
        ASSERT_EQ(c.table->Save(&storage), 1u);
        EXPECT_EQ(c.table->GetSavedRecordSize(), c.recordSize);
        // The name pointer is expected as zero although pName is set in memory: an address would
        // mean nothing to a later process, and it would make equal tables save differently.
        EXPECT_EQ(storage.Bytes(), Concat({head, Hex(kCommonRecordHex), Hex(c.tail)})) << c.recordSize;
    }
}

TEST(KFileNode, SaveLoadRoundTripIsIdenticalRecordForRecord)
{
    KFatFileNode table;
    const std::string longName(kMaxNodeNameLength, 'n');
    // The names cover an empty one, one with multi-byte characters and one of exactly the maximum
    // length, which must still be accepted whole.
    const std::vector<std::string> names = {"(FAT32)7.45GB", "Lost Files", "", "Grüße.txt", longName, "x"};
    for (size_t i = 0; i < names.size(); ++i) {
        tagFatFileNode* r = table.AddNamedNode(names[i]);
        ASSERT_NE(r, nullptr);
        // Every record gets its own values, so swapped records or fields show up. The created
        // times lie near the top of the 64-bit range and would expose a narrowed value.
        Fill(r, static_cast<uint16_t>(0x80 | i), 1000 * i + 1, 0xFFFFFFFFFFFFFFF0ULL + i, 77 * i, static_cast<uint16_t>(i),
             static_cast<uint8_t>(0x21 + i), static_cast<uint32_t>(i * 3), static_cast<uint32_t>(i));
        r->u8Reserved = static_cast<uint8_t>(i);
        r->u32FirstCluster = static_cast<uint32_t>(0x80000000u + i);
    }
    MemoryStorage first;
    ASSERT_EQ(table.Save(&first), 1u);

    KFatFileNode loaded;
    MemoryStorage input(first.Bytes());
    ASSERT_EQ(loaded.Load(&input), 1u);
    ASSERT_EQ(loaded.GetCount(), table.GetCount());
    // Load must stop exactly at the end of its own stream, neither leaving bytes behind nor asking
    // for more.
    EXPECT_EQ(input.ReadPosition(), first.Bytes().size());
    for (uint32_t i = 0; i < names.size(); ++i) {
        const tagFatFileNode* a = table.GetNode(i);
        const tagFatFileNode* b = loaded.GetNode(i);
        EXPECT_STREQ(b->pName, names[i].c_str());
        // Equal text at different addresses: the loaded table has its own copy of each name.
        EXPECT_NE(a->pName, b->pName);
        EXPECT_EQ(a->u16FieldMask, b->u16FieldMask);
        EXPECT_EQ(a->u64Size, b->u64Size);
        EXPECT_EQ(a->u64Created, b->u64Created);
        EXPECT_EQ(a->u64Modified, b->u64Modified);
        EXPECT_EQ(a->u16Attributes, b->u16Attributes);
        EXPECT_EQ(a->u8State, b->u8State);
        EXPECT_EQ(a->u8Reserved, b->u8Reserved);
        EXPECT_EQ(a->u32Id, b->u32Id);
        EXPECT_EQ(a->u32ParentId, b->u32ParentId);
        EXPECT_EQ(a->u32FirstCluster, b->u32FirstCluster);
    }
    MemoryStorage second;
    ASSERT_EQ(loaded.Save(&second), 1u);
    // Saving the loaded table again compares the whole stream at once, including the count and the
    // name lengths that the loop above does not look at.
    EXPECT_EQ(second.Bytes(), first.Bytes());

    // The same through the saved-result file.
    const std::string path = testsupport::ScratchFolder("nodetable") + "/table.rrs";
    KStorageManager out;
    ASSERT_TRUE(out.Open(path, true));
    ASSERT_EQ(table.Save(&out), 1u);
    ASSERT_TRUE(out.Close());
    // The file holds the same bytes as the memory storage, so the storage manager adds no header
    // or trailer of its own here.
    EXPECT_EQ(testsupport::ReadWholeFile(path), std::string(first.Bytes().begin(), first.Bytes().end()));
    KStorageManager in;
    ASSERT_TRUE(in.Open(path, false));
    KFatFileNode fromFile;
    ASSERT_EQ(fromFile.Load(&in), 1u);
    ASSERT_EQ(fromFile.GetCount(), table.GetCount());
    EXPECT_STREQ(fromFile.GetNode(3)->pName, "Grüße.txt");
    EXPECT_EQ(fromFile.GetNode(5)->u32FirstCluster, 0x80000005u);
}

// Covers both ways to add a record: AddNode reserves room and refuses a length over the limit,
// while AddNamedNode shortens a long name and still adds it.
TEST(KFileNode, NameLimits)
{
    KRawFileNode table;
    EXPECT_EQ(table.AddNode(kMaxNodeNameLength + 1), nullptr);
    tagRawFileNode* folder = table.AddNode(260);  // room for a name written later, shorter than the room
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder->pName, "");
    std::strcpy(folder->pName, "JPEG(2)");
    // A name too long for the table is cut at a character boundary: 260 'a' and then two-byte characters.
    std::string name(260, 'a');
    for (int i = 0; i < 300; ++i)
        name += "\xC3\xA9";
    tagRawFileNode* cut = table.AddNamedNode(name);
    ASSERT_NE(cut, nullptr);
    // 260 + 2 * 252 = 764 bytes are kept. One more two-byte character would make 766, a length
    // that Load refuses in the forged streams below.
    EXPECT_EQ(std::strlen(cut->pName), 260u + 2 * 252);
    // Only indexes 0 and 1 exist, so the refused AddNode at the start left no record behind.
    EXPECT_EQ(table.GetNode(2), nullptr);

    MemoryStorage storage;
    ASSERT_EQ(table.Save(&storage), 1u);
    KRawFileNode loaded;
    MemoryStorage input(storage.Bytes());
    ASSERT_EQ(loaded.Load(&input), 1u);
    EXPECT_STREQ(loaded.GetNode(0)->pName, "JPEG(2)");
    EXPECT_STREQ(loaded.GetNode(1)->pName, cut->pName);
}

// Truncated and forged streams: Load says 0, keeps the whole records that arrived, and allocates nothing ahead.
TEST(KFileNode, TruncatedAndForgedStreamsAreRefused)
{
    KNtfsFileNode table;
    for (int i = 0; i < 3; ++i)
        Fill(table.AddNamedNode("rec" + std::to_string(i)), 0x9F, 1, 2, 3, 0, 0x11, 10 + i, 0);
    MemoryStorage good;
    ASSERT_EQ(table.Save(&good), 1u);
    // With three records the stream is 4 + 3 * 58 = 178 bytes. The names all have four characters,
    // which keeps the records equally long and lets the loop below work out the whole ones by
    // division.
    const size_t recordBytes = 4 + 4 + 50;  // length, "recN", record

    // Tries every proper prefix, from an empty stream to one that lacks just its last byte; the
    // full length is left out because it loads.
    for (size_t cut = 0; cut < good.Bytes().size(); ++cut) {
        KNtfsFileNode loaded;
        MemoryStorage input(std::vector<uint8_t>(good.Bytes().begin(), good.Bytes().begin() + static_cast<long>(cut)));
        EXPECT_EQ(loaded.Load(&input), 0u) << cut;
        // A cut at 100 leaves 96 bytes after the count, so 96 / 58 = 1 whole record. Cuts below 4
        // are handled apart because the unsigned subtraction would wrap to a huge number.
        size_t whole = cut < 4 ? 0 : (cut - 4) / recordBytes;
        EXPECT_EQ(loaded.GetCount(), static_cast<int32_t>(whole)) << cut;
    }

    // Each entry lies about a count or a length. The records field says how many records must
    // remain after Load has failed.
    struct Forged {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t records;
    } forged[] = {
        {"count of 2^32-1 over one record", Concat({Hex("ff ff ff ff"), {good.Bytes().begin() + 4, good.Bytes().begin() + 4 + static_cast<long>(recordBytes)}}), 1},
        {"name length 766", Hex("01 00 00 00  fe 02 00 00"), 0},
        {"name length 2^32-1", Hex("01 00 00 00  ff ff ff ff"), 0},
        {"name longer than the stream", Hex("01 00 00 00  10 00 00 00  61 62"), 0},
    };
    for (const Forged& f : forged) {
        KNtfsFileNode loaded;
        MemoryStorage input(f.bytes);
        EXPECT_EQ(loaded.Load(&input), 0u) << f.what;
        EXPECT_EQ(loaded.GetCount(), f.records) << f.what;
    }

    // A name with a zero byte inside is taken up to it; a count of 0 loads an empty table.
    KNtfsFileNode loaded;
    // The length of 3 still decides how much is consumed: all three name bytes have to be passed
    // over for the 50-byte record to start in the right place.
    MemoryStorage embedded(Concat({Hex("01 00 00 00  03 00 00 00  61 00 62"), std::vector<uint8_t>(50, 0)}));
    ASSERT_EQ(loaded.Load(&embedded), 1u);
    EXPECT_STREQ(loaded.GetNode(0)->pName, "a");
    MemoryStorage empty(Hex("00 00 00 00"));
    // The table still holds the record from the previous load, so a count of 0 afterwards shows
    // that Load replaces the contents and does not append to them.
    EXPECT_EQ(loaded.Load(&empty), 1u);
    EXPECT_EQ(loaded.GetCount(), 0);
}

// A complete save would be 4 + 4 + 1 + 42 = 51 bytes. A storage that stops early must turn into a
// return of 0, even if it took the beginning, or the caller would believe the table was saved.
TEST(KFileNode, SaveReportsAStorageThatTakesNothingMore)
{
    KRawFileNode table;
    table.AddNamedNode("a");
    MemoryStorage full;
    full.writeLimit = 2;
    EXPECT_EQ(table.Save(&full), 0u);
    MemoryStorage partial;
    partial.writeLimit = 10;
    EXPECT_EQ(table.Save(&partial), 0u);
}

namespace {

// Shared by all FakeReader objects, so a test that checks it has to reset it first.
int g_Destroyed = 0;

// Counts its destructions, which is how the tests see when the manager deletes a reader and that
// it does so once.
class FakeReader : public testsupport::NullFileSystem {
public:
    ~FakeReader() override { ++g_Destroyed; }
};

// Every kind is built by this one function, so the readers look alike and the tests must ask the
// manager for the kind it recorded.
IFileSystem* MakeFake()
{
    return new FakeReader;
}

const tagFileSystemKind kTestKinds[] = {
    {kKindFat12, &MakeFake}, {kKindFat16, &MakeFake}, {kKindFat32, &MakeFake},
    {kKindNtfs, &MakeFake},  {kKindRaw, &MakeFake},
};

}  // namespace

TEST(KFileSystemMgr, CreatesOwnsAndReleasesReaders)
{
    // The inner block ends the manager's life before the final count is checked.
    g_Destroyed = 0;
    {
        KFileSystemMgr mgr(kTestKinds);
        IFileSystem* ntfs = mgr.CreateFileSystem(kKindNtfs);
        IFileSystem* fat = mgr.CreateFileSystem(kKindFat16);
        ASSERT_NE(ntfs, nullptr);
        ASSERT_NE(fat, nullptr);
        EXPECT_EQ(mgr.CreateFileSystem(5), nullptr);
        EXPECT_EQ(mgr.CreateFileSystem(-1), nullptr);
        // The two refused kinds took no place in the list.
        EXPECT_EQ(mgr.GetCount(), 2);
        EXPECT_EQ(mgr.GetKind(0), 3u);
        EXPECT_EQ(mgr.GetKind(1), 1u);
        for (int32_t bad : {-1, 2}) {
            // An index outside the list gives 5, one past the last valid kind, and so cannot be
            // mistaken for a real reader.
            EXPECT_EQ(mgr.GetKind(bad), 5u);
            EXPECT_EQ(mgr.GetAt(bad), nullptr);
        }
        // This reader lives on the stack. The manager must look it up in its own list and refuse
        // it, since deleting it would be undefined behaviour.
        FakeReader stranger;
        EXPECT_FALSE(mgr.ReleaseFileSystem(&stranger));
        EXPECT_FALSE(mgr.ReleaseFileSystem(nullptr));
        EXPECT_EQ(g_Destroyed, 0);
        EXPECT_TRUE(mgr.ReleaseFileSystem(ntfs));
        EXPECT_EQ(g_Destroyed, 1);
        // Releasing a reader closes the gap, so later readers move down and an index kept from
        // before no longer names the same one.
        EXPECT_EQ(mgr.GetAt(0), fat);
        mgr.CreateFileSystem(kKindRaw);
    }
    // One came from the explicit release, one from the stranger leaving the block, and two from
    // the manager's destructor, which deletes the FAT16 and raw readers.
    EXPECT_EQ(g_Destroyed, 4);  // the stranger, and the two readers the manager still held
}

TEST(KFileSystemMgr, ReaderForAVolumeFollowsItsFileSystemCode)
{
    testsupport::FakeVolumeIO volume({}, 512), other({}, 512);
    volume.SetVolumeIndex(3);
    int32_t code = 0;
    IVolumeIO* listed = &volume;
    KFileSystemMgr mgr(kTestKinds);
    // The lookup captures code and listed by reference, so the test changes what the volume list
    // reports by assigning to them, without installing a new lookup.
    mgr.SetVolumeEntryLookup([&](uint32_t index, tagVolumeInfo& entry) {
        if (index != 3)
            return false;
        entry.nFsType = code;
        entry.pVolumeIO = listed;
        return true;
    });
    // Four codes have a reader kind of their own. The others tried here, -1, 0 and 12, fall back
    // to kind 4, the raw reader, so an unrecognized volume can still be scanned.
    struct {
        int32_t fsCode;
        uint32_t kind;
    } cases[] = {{1, 0}, {6, 1}, {11, 2}, {7, 3}, {-1, 4}, {0, 4}, {12, 4}};
    for (auto c : cases) {
        code = c.fsCode;
        ASSERT_NE(mgr.CreateFileSystemForVolume(&volume), nullptr) << c.fsCode;
        // New readers go to the end of the list. They pile up over the cases, so the last index is
        // the one just created.
        EXPECT_EQ(mgr.GetKind(mgr.GetCount() - 1), c.kind) << c.fsCode;
    }
    listed = &other;  // the list's entry at that index is another volume
    // The code is still 12, which was accepted a moment ago, so the refusal comes from the entry
    // naming a different volume object.
    EXPECT_EQ(mgr.CreateFileSystemForVolume(&volume), nullptr);
    // For any index but 3 the lookup returns false, and without an entry there is no code to
    // choose a reader by.
    volume.SetVolumeIndex(4);
    EXPECT_EQ(mgr.CreateFileSystemForVolume(&volume), nullptr);
    EXPECT_EQ(mgr.CreateFileSystemForVolume(nullptr), nullptr);
}

TEST(KFileSystemMgr, TheProcessTableHasARowPerKind)
{
    auto table = GetFileSystemKindTable();
    ASSERT_EQ(table.size(), 5u);
    // The rows must stand in kind order with no gaps, so that a row's position and its kind are
    // the same number.
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(table[k].u32Kind, k);
    KFileSystemMgr mgr;
    EXPECT_EQ(mgr.CreateFileSystem(5), nullptr);
    EXPECT_EQ(mgr.GetCount(), mgr.CreateFileSystem(kKindNtfs) != nullptr ? 1 : 0);
}
