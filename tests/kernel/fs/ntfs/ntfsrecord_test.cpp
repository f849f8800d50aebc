/*
 * Exercises the NTFS record checks in two ways: against what istat reports for volume images, and
 * against records built byte by byte so that one rule can be broken at a time. RecordBuilder lays
 * attributes into a plain record and Build() protects a copy. SampleRecord keeps the offset of
 * each attribute, so a table row can patch a field of the built bytes by name. CheckFileRecord
 * without CheckOnly and ApplyFixups rewrite the stride ends in place, so a buffer goes through one
 * of them once, and attributes of an image's record are looked up after that.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "kernel/base/lereader.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "kernel/fs/ntfs/ntfsattribute.h"
#include "ntfstestimage.h"
#include "platform/textconv.h"
#include "testpaths.h"

// The record checks' trace lines reach standard error only with VARDAMO_DEBUG=1, which these tests set while they
// read them.
struct TracesOnStderr {
    // Has to be constructed before the call whose trace is read. The third argument makes setenv
    // replace a value that is already there.
    TracesOnStderr() { ::setenv("VARDAMO_DEBUG", "1", 1); }
    // Removes the variable altogether, so checks that run after the scope ends go without it.
    ~TracesOnStderr() { ::unsetenv("VARDAMO_DEBUG"); }
    TracesOnStderr(const TracesOnStderr&) = delete;
    TracesOnStderr& operator=(const TracesOnStderr&) = delete;
};

using namespace ntfs;
using Bytes = std::vector<uint8_t>;

namespace {

// Stores the low byte first, as NTFS does, whatever the host's byte order. There is no range
// check: at + 1 must lie inside b.
void Put16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low half first: 0x12345678 becomes the bytes 78 56 34 12.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
void Put64(Bytes& b, size_t at, uint64_t v)
{
    Put32(b, at, static_cast<uint32_t>(v));
    Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}
// Rounds up to the next multiple of 8 and leaves multiples alone: 54 gives 56, and 56 stays 56.
uint32_t Align8(uint32_t v)
{
    return (v + 7) & ~7u;
}

// The two bytes differ, so a swapped read would show up, and the value differs from the 0xA000
// words placed under the fixups. A trace prints it as "102".
constexpr uint16_t kSequenceNumber = 0x0102;

// Builds FILE records the way NTFS lays them out: header, update sequence array, attributes, end marker; Build()
// then protects them as on disk (the sequence number at the end of every 512-byte stride).
class RecordBuilder {
public:
    // The size should be whole 512-byte strides. Nothing grows the buffer later, so the attributes
    // added and the 8 bytes of the end marker must fit in it.
    explicit RecordBuilder(uint32_t size = 1024, uint16_t usaOffset = 48) : m_Plain(size, 0)
    {
        std::memcpy(m_Plain.data(), "FILE", 4);
        // One word for the sequence number itself and one for each stride: 1024 bytes give 3.
        uint16_t count = static_cast<uint16_t>(size / kFixupStride + 1);
        Put16(m_Plain, multi_sector::kUsaOffset, usaOffset);
        Put16(m_Plain, multi_sector::kUsaCount, count);
        Put16(m_Plain, file_record::kSequence, 1);
        Put16(m_Plain, file_record::kLinkCount, 1);
        Put16(m_Plain, file_record::kFlags, file_record::kInUse);
        Put32(m_Plain, file_record::kAllocatedSize, size);
        // With the defaults the array takes bytes 48 to 53, so the first attribute starts at 56. A
        // test that moves the array moves the attributes along with it.
        m_Next = Align8(usaOffset + 2u * count);
        Put16(m_Plain, file_record::kFirstAttribute, static_cast<uint16_t>(m_Next));
        // Recognisable bytes where the fixups go, so a test can see them restored.
        for (uint32_t i = 0; i < size / kFixupStride; ++i)
            Put16(m_Plain, i * kFixupStride + kFixupStride - 2, static_cast<uint16_t>(0xA000 + i));
    }

    // Appends an attribute and returns its offset in the record, which stays valid for the bytes
    // Build() returns because Build() moves nothing.
    uint32_t Resident(uint32_t type, const Bytes& value, const std::u16string& name = u"")
    {
        uint32_t at = m_Next;
        // The name sits straight after the header and the value after the name, rounded up. For
        // "alt", 24 + 6 = 30 puts the value at 32; the 6 bytes of "stream" then end at 38, so the
        // attribute is 40 bytes long.
        uint32_t valueOffset = Align8(attr::kResidentHeaderSize + 2 * static_cast<uint32_t>(name.size()));
        uint32_t length = Align8(valueOffset + static_cast<uint32_t>(value.size()));
        Header(at, type, length, false, name, attr::kResidentHeaderSize);
        Put32(m_Plain, at + attr::kValueLength, static_cast<uint32_t>(value.size()));
        Put16(m_Plain, at + attr::kValueOffset, static_cast<uint16_t>(valueOffset));
        std::copy(value.begin(), value.end(), m_Plain.begin() + at + valueOffset);
        m_Next += length;
        return at;
    }

    // Works like Resident, but with the 64-byte header and a run list in place of the value. The
    // runs are copied as given, so the caller supplies the 0 byte that ends them.
    uint32_t NonResident(uint32_t type, const Bytes& runs, const std::u16string& name = u"")
    {
        uint32_t at = m_Next;
        uint32_t runOffset = Align8(attr::kNonResidentHeaderSize + 2 * static_cast<uint32_t>(name.size()));
        uint32_t length = Align8(runOffset + static_cast<uint32_t>(runs.size()));
        Header(at, type, length, true, name, attr::kNonResidentHeaderSize);
        Put16(m_Plain, at + attr::kRunListOffset, static_cast<uint16_t>(runOffset));
        Put64(m_Plain, at + attr::kDataSize, 12345);
        Put64(m_Plain, at + attr::kInitializedSize, 12345);
        std::copy(runs.begin(), runs.end(), m_Plain.begin() + at + runOffset);
        m_Next += length;
        return at;
    }

    // A resident $FILE_NAME whose parent is the root.
    uint32_t FileName(const std::u16string& name, uint8_t nameSpace = 1)
    {
        // The fixed part of the value plus 2 bytes for each UTF-16 unit; for "report.txt" that is
        // 66 + 20 = 86 bytes.
        Bytes value(file_name::kName + 2 * name.size(), 0);
        Put64(value, file_name::kParent, 5);
        // The length field is one byte and counts units, not bytes, so a name can have at most 255
        // of them.
        value[file_name::kNameLength] = static_cast<uint8_t>(name.size());
        value[file_name::kNamespace] = nameSpace;
        for (size_t i = 0; i < name.size(); ++i)
            Put16(value, file_name::kName + 2 * i, name[i]);
        return Resident(kAttrFileName, value);
    }

    // The plain record, for changes before Build.
    Bytes& Plain() { return m_Plain; }

    // Ends the attribute list, sets the bytes in use, and protects the strides.
    Bytes Build()
    {
        // Works on a copy. m_Plain keeps the real words at the stride ends, so Build() can be
        // called again and Unprotected() can still find them.
        Bytes b = m_Plain;
        Put32(b, m_Next, kAttrEnd);
        // The end marker is 4 bytes, but 8 are counted, which keeps the bytes in use a multiple of
        // 8.
        Put32(b, file_record::kBytesInUse, m_Next + 8);
        // Read back from the record rather than remembered, so an offset changed through Plain()
        // is followed.
        uint16_t usa = static_cast<uint16_t>(b[multi_sector::kUsaOffset] | b[multi_sector::kUsaOffset + 1] << 8);
        Put16(b, usa, kSequenceNumber);
        // Each stride's last word must be saved in the array before the sequence number overwrites
        // it. Slot 0 holds the sequence number, so stride i uses slot i + 1: with the array at 48,
        // the word at 510 goes to 50 and the word at 1022 to 52.
        for (uint32_t i = 0; i < b.size() / kFixupStride; ++i) {
            size_t end = i * kFixupStride + kFixupStride - 2;
            b[usa + 2 * (i + 1)] = b[end];
            b[usa + 2 * (i + 1) + 1] = b[end + 1];
            Put16(b, end, kSequenceNumber);
        }
        return b;
    }
    // The record as it reads once its fixups are applied.
    Bytes Unprotected()
    {
        // Starts from the protected bytes so that the filled array, the end marker and the bytes
        // in use are there too. Applying fixups leaves the array as it is, and the tests compare
        // whole buffers.
        Bytes b = Build();
        for (uint32_t i = 0; i < b.size() / kFixupStride; ++i) {
            size_t end = i * kFixupStride + kFixupStride - 2;
            b[end] = m_Plain[end];
            b[end + 1] = m_Plain[end + 1];
        }
        return b;
    }

private:
    // Writes the fields both kinds of attribute share. Those not set here or by the caller, such
    // as the attribute's flags and id, stay 0. The name offset is written even when the name is
    // empty.
    void Header(uint32_t at, uint32_t type, uint32_t length, bool nonResident, const std::u16string& name,
                uint32_t nameOffset)
    {
        Put32(m_Plain, at + attr::kType, type);
        Put32(m_Plain, at + attr::kLength, length);
        m_Plain[at + attr::kNonResident] = nonResident ? 1 : 0;
        m_Plain[at + attr::kNameLength] = static_cast<uint8_t>(name.size());
        Put16(m_Plain, at + attr::kNameOffset, static_cast<uint16_t>(nameOffset));
        for (size_t i = 0; i < name.size(); ++i)
            Put16(m_Plain, at + nameOffset + 2 * i, name[i]);
    }

    Bytes m_Plain;
    // Where the next attribute goes, or the end marker if Build() comes first. It stays a multiple
    // of 8 because each length added to it is one.
    uint32_t m_Next;
};

// Leaves out the terminating 0, so the value length is the number of characters.
Bytes Ascii(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

// A record with a $STANDARD_INFORMATION, a $FILE_NAME, a non-resident $DATA and a named resident $DATA.
struct SampleRecord {
    RecordBuilder builder;
    // Offsets from the record's start, fixed by the order of the calls below: 56, 128, 240 and
    // 312. The end marker follows at 352, which makes 360 bytes in use. All of it lies below the
    // first fixup word at 510, so tests can patch attributes of a protected record without
    // touching a stride end.
    uint32_t standardInfo, fileName, data, namedData;
    SampleRecord()
    {
        standardInfo = builder.Resident(kAttrStandardInformation, Bytes(48, 0));
        fileName = builder.FileName(u"report.txt");
        // The header 0x21 announces 1 length byte and 2 offset bytes: a run of 8 clusters starting
        // at cluster 0x1234. The 0 ends the list. The attribute is 72 bytes long, with its runs at
        // 64.
        data = builder.NonResident(kAttrData, {0x21, 0x08, 0x34, 0x12, 0x00});
        namedData = builder.Resident(kAttrData, Ascii("stream"), u"alt");
    }
};

// The name length counts UTF-16 units. Nothing is checked against the attribute's bounds, so pass
// an attribute that FindAttribute returned.
std::string AttributeName(const uint8_t* a)
{
    return plat::Utf16LeToUtf8(a + (a[attr::kNameOffset] | a[attr::kNameOffset + 1] << 8), a[attr::kNameLength]);
}

// Reads the value through the resident header, so it must not be given a null pointer or a
// non-resident attribute.
std::string FileNameOf(const uint8_t* a)
{
    const uint8_t* value = a + (a[attr::kValueOffset] | a[attr::kValueOffset + 1] << 8);
    return plat::Utf16LeToUtf8(value + file_name::kName, value[file_name::kNameLength]);
}

}  // namespace

// ---- The record helpers against The Sleuth Kit, on volumes made by mkntfs and ntfscp and on real ones.

namespace {

struct TskAttribute {
    uint32_t type;
    std::string name;   // "" for none
    bool resident;
    uint64_t size;
};

struct TskRecord {
    bool hasAttributes = false;
    std::vector<TskAttribute> attributes;
    std::string firstFileName;
};

// Parses the text istat prints for one record. When the tool fails, the result keeps hasAttributes
// false, which the caller takes as a reason to skip the record.
TskRecord Istat(const std::string& image, uint32_t record)
{
    TskRecord out;
    int code = -1;
    std::string command = "istat '" + image + "' " + std::to_string(record) + " 2>/dev/null";
    std::string text = testsupport::RunCommand(command, &code);
    if (code != 0)
        return out;
    // Matches lines such as "Type: $DATA (128-4)   Name: alt   Resident   size: 6" and yields 128,
    // "alt", "Resident" and 6. The name is matched lazily, so the padding after it is left out
    // while spaces inside it are kept. The pattern is static because it is built once for many
    // calls.
    static const std::regex line(R"(^Type: \$\S+ \((\d+)-\d+\)\s+Name: (.*?)\s+(Resident|Non-Resident)\s+size: (\d+))");
    static const std::regex name(R"(^Name: (.*)$)");
    std::istringstream in(text);
    std::string l;
    // Stays true once the heading is seen. The name must also still be empty to be taken, so the
    // first "Name:" line after the heading wins and later $FILE_NAME sections don't replace it.
    bool inFileName = false;
    while (std::getline(in, l)) {
        std::smatch m;
        if (l == "$FILE_NAME Attribute Values:")
            inFileName = true;
        else if (inFileName && out.firstFileName.empty() && std::regex_search(l, m, name))
            out.firstFileName = m[1];
        if (std::regex_search(l, m, line)) {
            out.hasAttributes = true;
            // The tool prints N/A for a nameless attribute. It is turned into "" so that it
            // compares equal to what AttributeName gives for a name of 0 units.
            out.attributes.push_back({static_cast<uint32_t>(std::stoul(m[1])), m[2] == "N/A" ? "" : m[2].str(),
                                      m[3] == "Resident", std::stoull(m[4])});
        }
    }
    return out;
}

}  // namespace

TEST(NtfsRecordHelpers, AgreeWithTheSleuthKit)
{
    std::vector<std::string> images = {testsupport::TestData("ntfs.img"), testsupport::TestData("ntfs-files.img"),
                                       testsupport::TestData("ntfs-4k.img")};
    for (const char* shared : {"fs-images/ntfs3.raw.gz", "fs-images/ntfs3_attrlist.raw.gz"}) {
        std::string path = testsupport::CommittedFixture(shared);
        ASSERT_FALSE(path.empty());
        images.push_back(path);
    }
    for (const std::string& image : images) {
        testsupport::NtfsTestImage ntfsImage;
        std::string why;
        ASSERT_TRUE(ntfsImage.Open(image, why)) << why;
        int compared = 0, fileNames = 0, dataAttributes = 0;
        // Each FILE record looked at starts an istat process, so the limit of 96 bounds the run
        // time on larger volumes.
        for (uint32_t r = 0; r < std::min<uint32_t>(ntfsImage.recordsInFirstRun, 96); ++r) {
            Bytes record = ntfsImage.Record(r);
            auto size = static_cast<int32_t>(record.size());
            // A record without the magic has nothing to compare with, but the check still has to
            // refuse it.
            if (std::memcmp(record.data(), "FILE", 4) != 0) {
                EXPECT_FALSE(CheckFileRecord(record.data(), size, false));
                continue;
            }
            TskRecord tsk = Istat(image, r);
            if (!tsk.hasAttributes)
                continue;
            SCOPED_TRACE(image + " record " + std::to_string(r));
            // This has to come before the lookups: it puts back the words under the fixups,
            // without which a name or value crossing a stride end would read wrong.
            ASSERT_TRUE(CheckFileRecord(record.data(), size, false));
            bool listed = false;
            for (const TskAttribute& a : tsk.attributes)
                listed |= a.type == kAttrAttributeList;
            if (listed)
                continue;   // the tools show the attributes of every record in the list; we look at one
            // Holds the next index for each type. The tool lists several attributes of one type in
            // turn, and the n-th of them is expected to be FindAttribute's n-th. After the loop
            // the same number is the count, which is the first index that must find nothing.
            std::map<uint32_t, int32_t> seen;
            for (const TskAttribute& expected : tsk.attributes) {
                int32_t n = seen[expected.type]++;
                const uint8_t* a = FindAttribute(record.data(), expected.type, n, size);
                if (expected.resident && expected.size == 0) {
                    // An empty resident value is never handed out (it is still counted).
                    EXPECT_EQ(a, nullptr) << "type " << expected.type << " #" << n;
                    continue;
                }
                ASSERT_NE(a, nullptr) << "type " << expected.type << " #" << n;
                LeReader view(a, record.data() + size - a);
                EXPECT_EQ(view.U8(attr::kNonResident) == 0, expected.resident) << "type " << expected.type;
                EXPECT_EQ(AttributeName(a), expected.name) << "type " << expected.type;
                // A resident size is the 32-bit value length; a non-resident one is the 64-bit
                // data size, not the allocated size.
                uint64_t bytes = expected.resident ? view.U32(attr::kValueLength) : view.U64(attr::kDataSize);
                EXPECT_EQ(bytes, expected.size) << "type " << expected.type << " #" << n;
                fileNames += expected.type == kAttrFileName;
                dataAttributes += expected.type == kAttrData;
            }
            for (auto [type, count] : seen)
                EXPECT_EQ(FindAttribute(record.data(), type, count, size), nullptr) << "type " << type;
            if (!tsk.firstFileName.empty()) {
                EXPECT_EQ(FileNameOf(FindAttribute(record.data(), kAttrFileName, 0, size)), tsk.firstFileName);
            }
            ++compared;
        }
        std::printf("%s: %d records, %d $FILE_NAME, %d $DATA compared\n", image.c_str(), compared, fileNames,
                    dataAttributes);
        // These minimums keep the test from passing without comparing anything. If istat can't
        // run, each FILE record is skipped, compared stays 0 and the test fails here.
        EXPECT_GE(compared, 15) << image;
        EXPECT_GE(fileNames, 15) << image;
        EXPECT_GE(dataAttributes, 10) << image;
    }
}

// Record 5 (the root folder) has a $FILE_NAME "." and no $DATA; a file's record has both, and big.bin on the
// ntfscp volume has a non-resident unnamed $DATA followed by a named resident one.
TEST(FindAttribute, RecordsOfTheNtfscpVolume)
{
    testsupport::NtfsTestImage image;
    std::string why;
    ASSERT_TRUE(image.Open(testsupport::TestData("ntfs-files.img"), why)) << why;
    Bytes root = image.Record(5);
    ASSERT_TRUE(CheckFileRecord(root.data(), 1024, false));
    const uint8_t* name = FindAttribute(root.data(), kAttrFileName, 0, 1024);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(FileNameOf(name), ".");
    EXPECT_EQ(FindAttribute(root.data(), kAttrData, 0, 1024), nullptr);

    // big.bin is the second file ntfscp wrote; find it by name among the first user records.
    Bytes big;
    // Records 0 to 15 belong to the volume's own metadata, so the search for a user file starts at
    // 16. It stops as soon as big is filled.
    for (uint32_t r = 16; r < image.recordsInFirstRun && big.empty(); ++r) {
        Bytes rec = image.Record(r);
        // A successful check has also applied the fixups, so the copy kept in big is ready for
        // lookups and must not be checked again.
        if (!CheckFileRecord(rec.data(), 1024, false))
            continue;
        const uint8_t* fn = FindAttribute(rec.data(), kAttrFileName, 0, 1024);
        if (fn != nullptr && FileNameOf(fn) == "big.bin")
            big = rec;
    }
    ASSERT_FALSE(big.empty());
    struct Case {
        uint32_t type;
        int32_t n;
        bool found;
        // This and the name are compared for found attributes only; in the other rows they are
        // placeholders.
        bool resident;
        const char* name;
    } cases[] = {
        {kAttrStandardInformation, 0, true, true, ""},
        {kAttrFileName, 0, true, true, ""},
        {kAttrFileName, 1, false, false, ""},
        {kAttrData, 0, true, false, ""},
        {kAttrData, 1, true, true, "alt"},
        {kAttrData, 2, false, false, ""},
        {kAttrData, -1, false, false, ""},
        {kAttrEnd, 0, false, false, ""},
        {kAttrVolumeName, 0, false, false, ""},
    };
    for (const Case& c : cases) {
        const uint8_t* a = FindAttribute(big.data(), c.type, c.n, 1024);
        EXPECT_EQ(a != nullptr, c.found) << c.type << " #" << c.n;
        // The comparison above has already reported any mismatch. Leaving here avoids reading
        // through a null pointer, or comparing placeholders.
        if (a == nullptr || !c.found)
            continue;
        EXPECT_EQ(a[attr::kNonResident] == 0, c.resident) << c.type << " #" << c.n;
        EXPECT_EQ(AttributeName(a), c.name) << c.type << " #" << c.n;
    }
}

// The check that also gathers the listing's attributes accepts exactly the records the plain check accepts, and
// gathers what a walk of its own over the checked record finds: on every record of a volume, whole and with bytes
// overwritten all along it.
TEST(CheckFileRecord, GathersTheListingAttributesOfItsWalk)
{
    testsupport::NtfsTestImage image;
    std::string why;
    ASSERT_TRUE(image.Open(testsupport::TestData("ntfs-files.img"), why)) << why;
    int accepted = 0;
    int compared = 0;
    int named = 0;
    for (uint32_t r = 0; r < image.recordsInFirstRun; ++r) {
        const Bytes sound = image.Record(r);
        // An odd step reaches each position within 8 bytes in turn (0, 5, 2, 7, 4, 1, 6, 3), so
        // both the low and the high bytes of fields get overwritten along the record.
        for (size_t at = 0; at <= sound.size(); at += 5) {
            for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
                Bytes plain = sound;
                if (at < plain.size())
                    plain[at] = value;
                // The copy must be taken before the first check. That check changes plain when it
                // accepts it, and a second check of the same bytes would then be refused at the
                // first stride.
                Bytes gathering = plain;
                ListingAttributes found;
                const bool ok = CheckFileRecord(plain.data(), 1024, false);
                ASSERT_EQ(CheckFileRecord(gathering.data(), 1024, found), ok) << "record " << r << " byte " << at;
                ++compared;
                if (!ok)
                    continue;
                ++accepted;
                const ListingAttributes walked = FindListingAttributes(plain.data(), 1024);
                // The two sets of pointers refer to different buffers, so they are compared as
                // distances from their own buffer's start, with -1 for an attribute that wasn't
                // found.
                auto offset = [&](const uint8_t* a, const Bytes& b) {
                    return a == nullptr ? -1L : static_cast<long>(a - b.data());
                };
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(offset(found.fileName[i], gathering), offset(walked.fileName[i], plain)) << r;
                EXPECT_EQ(offset(found.standardInformation, gathering), offset(walked.standardInformation, plain));
                EXPECT_EQ(offset(found.attributeList, gathering), offset(walked.attributeList, plain));
                EXPECT_EQ(offset(found.unnamedData, gathering), offset(walked.unnamedData, plain)) << r << " " << at;
                named += found.fileName[0] != nullptr && found.unnamedData != nullptr ? 1 : 0;
            }
        }
    }
    // Without these limits the test could pass on refusals alone. The last one shows that at least
    // one damaged record was refused, so both outcomes were compared.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(named, 1000);
    EXPECT_GT(compared, accepted);
}

// ---- CheckFileRecord on records built to show each rule.

TEST(CheckFileRecord, AcceptsASoundRecordAndAppliesItsFixups)
{
    SampleRecord sample;
    Bytes record = sample.builder.Build();
    // The expected bytes come from the builder's own plain words and not from the code under test.
    Bytes plain = sample.builder.Unprotected();
    Bytes checked = record;
    EXPECT_TRUE(CheckFileRecord(checked.data(), 1024, true));
    EXPECT_EQ(checked, record) << "CheckOnly changes nothing";
    EXPECT_TRUE(CheckFileRecord(checked.data(), 1024, false));
    EXPECT_EQ(checked, plain) << "the words under the fixups are back";
    // A second check of the same bytes fails: the stride ends no longer hold the sequence number.
    const TracesOnStderr traces;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckFileRecord(checked.data(), 1024, false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Fixup is a000, but should be 102"), std::string::npos);
}

// Each row starts from a sound record and breaks it after Build(), so the sequence numbers are in
// place. The array offset goes to the builder instead, because the attributes have to move with
// it. The rows at 40, 42, 256 and 258 mark both ends of the range accepted for it.
TEST(CheckFileRecord, HeaderRules)
{
    struct Case {
        const char* what;
        uint32_t size;
        uint16_t usaOffset;
        // Raw offsets in these changes: 4 is the array's offset, 6 its count, 24 the bytes in use
        // and 28 the allocated size. The row with an allocated size of 256 also sets the count to
        // 1, since 256 / 512 + 1 is 1; the count then agrees and the size itself is what is
        // refused.
        void (*change)(Bytes&);
        bool ok;
    } cases[] = {
        {"sound 1 KiB record", 1024, 48, [](Bytes&) {}, true},
        {"512-byte record", 512, 48, [](Bytes&) {}, true},
        {"4 KiB record", 4096, 48, [](Bytes&) {}, true},
        {"1.5 KiB record (whole strides)", 1536, 48, [](Bytes&) {}, true},
        {"6 KiB record: too large to be plausible", 6144, 48, [](Bytes&) {}, false},
        {"magic", 1024, 48, [](Bytes& b) { b[3] = 'X'; }, false},
        {"INDX is not a FILE record", 1024, 48, [](Bytes& b) { std::memcpy(b.data(), "INDX", 4); }, false},
        {"update sequence count 17", 1024, 48, [](Bytes& b) { Put16(b, 6, 17); }, false},
        {"count not one more than the strides", 1024, 48, [](Bytes& b) { Put16(b, 6, 2); }, false},
        {"count 0", 1024, 48, [](Bytes& b) { Put16(b, 6, 0); }, false},
        {"allocated size above the buffer's strides", 1024, 48, [](Bytes& b) { Put32(b, 28, 2048); }, false},
        {"allocated size 256", 1024, 48, [](Bytes& b) { Put32(b, 28, 256); Put16(b, 6, 1); }, false},
        {"allocated size not whole strides", 1024, 48, [](Bytes& b) { Put32(b, 28, 1000); }, false},
        {"bytes in use above the allocated size", 1024, 48, [](Bytes& b) { Put32(b, 24, 1025); }, false},
        {"bytes in use equal to the allocated size", 1024, 48, [](Bytes& b) { Put32(b, 24, 1024); }, true},
        {"array at 40", 1024, 40, [](Bytes&) {}, false},
        {"array at 42", 1024, 42, [](Bytes&) {}, true},
        {"array at 256", 1024, 256, [](Bytes&) {}, true},
        {"array at 258", 1024, 258, [](Bytes&) {}, false},
        {"second stride unprotected", 1024, 48, [](Bytes& b) { Put16(b, 1022, 0x0103); }, false},
    };
    for (const Case& c : cases) {
        RecordBuilder builder(c.size, c.usaOffset);
        builder.FileName(u"a.txt");
        Bytes record = builder.Build();
        c.change(record);
        // Keeps anything the refused rows write to standard error out of the test's output; the
        // text isn't compared.
        testing::internal::CaptureStderr();
        EXPECT_EQ(CheckFileRecord(record.data(), static_cast<int32_t>(record.size()), false), c.ok) << c.what;
        testing::internal::GetCapturedStderr();
    }
}

TEST(CheckFileRecord, CheckOnlyAcceptsAShortBuffer)
{
    SampleRecord sample;
    Bytes record = sample.builder.Build();
    Put16(record, 1022, 0x0BAD);   // the second stride is not in the buffer given, so it is not looked at

    const TracesOnStderr traces;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CheckFileRecord(record.data(), 512, true));
    // The whole text is compared, so a changed word or line break in the message fails here. With
    // CheckOnly the short buffer is reported but still accepted.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CheckOnly=>CheckFileSize:nBufferSize<pFileRecord->u32AllocatedSizeOftheFileRecord\n");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckFileRecord(record.data(), 512, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CheckFileSize:nBufferSize<pFileRecord->u32AllocatedSizeOftheFileRecord\nnBufferSize=512,"
              "u32AllocatedSize=1024");

    // The buffer must still hold the header and the update sequence array.
    EXPECT_TRUE(CheckFileRecord(record.data(), 54, true));
    // The array starts at 48 and holds 3 words, so it ends at 54. One byte less cuts its last
    // word.
    EXPECT_FALSE(CheckFileRecord(record.data(), 53, true));
    EXPECT_FALSE(CheckFileRecord(record.data(), 31, true));
    EXPECT_FALSE(CheckFileRecord(record.data(), 0, true));
    EXPECT_FALSE(CheckFileRecord(record.data(), -1024, true));
    EXPECT_FALSE(CheckFileRecord(nullptr, 1024, true));
}

// Changes are made to the protected record at the offsets SampleRecord kept, and each row is
// judged by the full check. Several values sit right at a limit: in the named $DATA of 40 bytes, a
// name of 9 units at 24 ends at 42, while counting one byte a unit would give 33 and let it
// through.
TEST(CheckFileRecord, AttributeRules)
{
    using Change = void (*)(Bytes&, const SampleRecord&);
    // The value length 0xFFFFFFF0 tests for wrap-around: added to the value offset 32 in 32 bits
    // it gives 16, which would seem to fit the 40-byte attribute.
    struct Case {
        const char* what;
        // The rows with 0x51 and 0x15 keep the run inside the attribute: the header at 64 and its
        // 6 field bytes end at 70, and the byte at 71 is a 0 that ends the list. What is refused
        // is the field width. Filling the 8 bytes with 0x11 instead makes runs of 3 bytes at 64,
        // 67 and 70, and the third one passes the end at 72.
        Change change;
        bool ok;
    } cases[] = {
        {"sound", [](Bytes&, const SampleRecord&) {}, true},
        {"length 0 ends the list",
         [](Bytes& b, const SampleRecord& s) { Put32(b, s.data + attr::kLength, 0); }, true},
        {"first attribute at the bytes in use: no attributes",
         [](Bytes& b, const SampleRecord&) { Put16(b, file_record::kFirstAttribute, 1016); Put32(b, 24, 1016); },
         true},
        {"attribute past the bytes in use",
         [](Bytes& b, const SampleRecord& s) { Put32(b, file_record::kBytesInUse, s.namedData + 8); }, false},
        {"type and length cut by the bytes in use",
         [](Bytes& b, const SampleRecord& s) { Put32(b, file_record::kBytesInUse, s.namedData + 6); }, false},
        {"attribute running past the record",
         [](Bytes& b, const SampleRecord& s) { Put32(b, s.namedData + attr::kLength, 0x7FFFFFF8); }, false},
        {"resident header shorter than 24 bytes",
         [](Bytes& b, const SampleRecord& s) { Put32(b, s.standardInfo + attr::kLength, 16); }, false},
        {"resident value past the attribute",
         [](Bytes& b, const SampleRecord& s) { Put32(b, s.namedData + attr::kValueLength, 0xFFFFFFF0); }, false},
        {"value offset past the attribute",
         [](Bytes& b, const SampleRecord& s) { Put16(b, s.namedData + attr::kValueOffset, 0xFFF0); }, false},
        {"name past the attribute (2 bytes a unit)",
         [](Bytes& b, const SampleRecord& s) { b[s.namedData + attr::kNameLength] = 9; }, false},
        {"name offset past the attribute",
         [](Bytes& b, const SampleRecord& s) { Put16(b, s.namedData + attr::kNameOffset, 0x7FFF); }, false},
        {"non-resident header shorter than 64 bytes",
         [](Bytes& b, const SampleRecord& s) {
             Put32(b, s.data + attr::kLength, 56);
             Put16(b, s.data + attr::kRunListOffset, 48);
             // Puts an end marker where the shortened attribute now stops, so a walk that went on
             // from there would finish normally.
             Put32(b, s.data + 56, kAttrEnd);
         },
         false},
        {"run list offset at the attribute's length",
         [](Bytes& b, const SampleRecord& s) { Put16(b, s.data + attr::kRunListOffset, 72); }, false},
        {"run with a 5-byte offset field",
         [](Bytes& b, const SampleRecord& s) { b[s.data + 64] = 0x51; }, false},
        {"run with a 5-byte length field",
         [](Bytes& b, const SampleRecord& s) { b[s.data + 64] = 0x15; }, false},
        {"run list with no end inside the attribute",
         [](Bytes& b, const SampleRecord& s) { std::memset(&b[s.data + 64], 0x11, 8); }, false},
        {"other non-resident attributes' runs are not walked",
         [](Bytes& b, const SampleRecord& s) {
             // The same bytes under another type: 0x99 as a run header would be refused in $DATA,
             // but here it isn't read.
             Put32(b, s.data, kAttrIndexAllocation);
             b[s.data + 64] = 0x99;
         },
         true},
        {"$FILE_NAME with a slash",
         [](Bytes& b, const SampleRecord& s) { b[s.fileName + 24 + file_name::kName + 2] = '/'; }, false},
        {"$FILE_NAME with a colon",
         [](Bytes& b, const SampleRecord& s) { b[s.fileName + 24 + file_name::kName] = ':'; }, true},
        {"$FILE_NAME with a backslash and a question mark",
         [](Bytes& b, const SampleRecord& s) {
             b[s.fileName + 24 + file_name::kName] = '\\';
             b[s.fileName + 24 + file_name::kName + 4] = '?';
         },
         true},
        {"$FILE_NAME with a slash after a 0 unit: not looked at",
         [](Bytes& b, const SampleRecord& s) {
             // The name is looked at up to its first 0 unit, although the length byte still says
             // 10 units. The slash in the third unit therefore doesn't count.
             Put16(b, s.fileName + 24 + file_name::kName + 2, 0);
             Put16(b, s.fileName + 24 + file_name::kName + 4, '/');
         },
         true},
        {"$FILE_NAME name longer than its value",
         [](Bytes& b, const SampleRecord& s) { b[s.fileName + 24 + file_name::kNameLength] = 11; }, false},
        {"$FILE_NAME value too short for a name",
         [](Bytes& b, const SampleRecord& s) { Put32(b, s.fileName + attr::kValueLength, 60); }, false},
        {"non-resident $FILE_NAME",
         [](Bytes& b, const SampleRecord& s) { b[s.fileName + attr::kNonResident] = 1; }, false},
    };
    for (const Case& c : cases) {
        // A new sample for each row, so changes don't add up. Its offsets are the same each time
        // because the same calls build it.
        SampleRecord sample;
        Bytes record = sample.builder.Build();
        c.change(record, sample);
        EXPECT_EQ(CheckFileRecord(record.data(), 1024, false), c.ok) << c.what;
    }
}

TEST(CheckFileRecord, RunListEndingOnTheLastByte)
{
    // Runs filling the attribute up to its last byte, which is the 0 that ends them.
    RecordBuilder builder;
    builder.FileName(u"x");
    uint32_t data = builder.NonResident(kAttrData, {0x11, 0x01, 0x02, 0x11, 0x01, 0x02, 0x00});
    Bytes record = builder.Build();
    // The 64-byte header and 7 bytes of runs make 71, rounded up to 72.
    ASSERT_EQ(record[data + attr::kLength], 72);
    EXPECT_TRUE(CheckFileRecord(record.data(), 1024, false));

    Bytes longer = builder.Build();
    // As a header, 0x01 at offset 70 announces one length byte, at 71, and no offset bytes. The
    // next header would then be at 72, the attribute's end.
    longer[data + 64 + 6] = 0x01;   // the end byte becomes a header: the list runs out of the attribute
    EXPECT_FALSE(CheckFileRecord(longer.data(), 1024, false));
}

// ---- ApplyFixups

TEST(ApplyFixups, Cases)
{
    SampleRecord sample;
    const Bytes record = sample.builder.Build();
    const Bytes plain = sample.builder.Unprotected();
    struct Case {
        const char* what;
        // Given apart from the buffer, which stays 1024 bytes long. A size of 1023 is one byte
        // short of the two strides the count asks for.
        int32_t size;
        void (*change)(Bytes&);
        bool ok;
    } cases[] = {
        {"sound", 1024, [](Bytes&) {}, true},
        {"INDX works the same", 1024, [](Bytes& b) { std::memcpy(b.data(), "INDX", 4); }, true},
        {"strides beyond the size", 1023, [](Bytes&) {}, false},
        {"count 0", 1024, [](Bytes& b) { Put16(b, 6, 0); }, false},
        {"count 1: nothing to do", 1024, [](Bytes& b) { Put16(b, 6, 1); }, true},
        {"array past the buffer", 48, [](Bytes& b) { Put16(b, 6, 1); }, false},
        {"array over the first fixup word", 1024, [](Bytes& b) { Put16(b, 4, 506); }, false},
        {"array ending just before it", 1024, [](Bytes& b) { Put16(b, 4, 504); }, true},
        {"array offset far out", 1024, [](Bytes& b) { Put16(b, 4, 0xFFFF); }, false},
        {"size below the header", 5, [](Bytes&) {}, false},
    };
    for (const Case& c : cases) {
        Bytes b = record;
        c.change(b);
        // Taken after the change, so the comparison shows what ApplyFixups itself wrote. A refusal
        // must come before the first write: with size 1023 even the first stride, which does fit,
        // stays protected.
        Bytes before = b;
        EXPECT_EQ(ApplyFixups(b.data(), c.size), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(b, before) << c.what << ": nothing written";
        }
    }
    Bytes b = record;
    ASSERT_TRUE(ApplyFixups(b.data(), 1024));
    EXPECT_EQ(b, plain);
    EXPECT_FALSE(ApplyFixups(nullptr, 1024));
}

// ---- FindAttribute and IsAttributeInRecord

TEST(FindAttribute, NthOfAType)
{
    RecordBuilder builder;
    builder.Resident(kAttrStandardInformation, Bytes(48, 0));
    // Name space 2 is the DOS name and 1 the Win32 name. The index follows the order in the record
    // and takes no account of the name space, so this one is number 0.
    uint32_t dosName = builder.FileName(u"REPORT~1.TXT", 2);
    uint32_t longName = builder.FileName(u"report for the year.txt", 1);
    Bytes two = builder.Build();
    EXPECT_EQ(FindAttribute(two.data(), kAttrFileName, 0, 1024), two.data() + dosName);
    EXPECT_EQ(FindAttribute(two.data(), kAttrFileName, 1, 1024), two.data() + longName);
    EXPECT_EQ(FindAttribute(two.data(), kAttrFileName, 2, 1024), nullptr);

    RecordBuilder single;
    single.FileName(u"only.txt");
    Bytes one = single.Build();
    EXPECT_NE(FindAttribute(one.data(), kAttrFileName, 0, 1024), nullptr);
    EXPECT_EQ(FindAttribute(one.data(), kAttrFileName, 1, 1024), nullptr);
}

TEST(FindAttribute, StaysInsideTheRecord)
{
    SampleRecord sample;
    Bytes record = sample.builder.Build();
    const uint8_t* named = record.data() + sample.namedData;
    EXPECT_EQ(FindAttribute(record.data(), kAttrData, 1, 1024), named);
    // Cut by the buffer size, by the bytes in use, by the allocated size.
    EXPECT_EQ(FindAttribute(record.data(), kAttrData, 1, static_cast<int32_t>(sample.namedData + 8)), nullptr);
    EXPECT_EQ(FindAttribute(record.data(), kAttrData, 0, static_cast<int32_t>(sample.data + 8)), nullptr);
    Bytes cut = record;
    // Leaves 20 of the attribute's 40 bytes in use. Its type and length can still be read, but it
    // isn't whole; the $DATA before it is unaffected.
    Put32(cut, file_record::kBytesInUse, sample.namedData + 20);
    EXPECT_EQ(FindAttribute(cut.data(), kAttrData, 1, 1024), nullptr);
    EXPECT_NE(FindAttribute(cut.data(), kAttrData, 0, 1024), nullptr);
    cut = record;
    Put32(cut, file_record::kAllocatedSize, sample.namedData);
    EXPECT_EQ(FindAttribute(cut.data(), kAttrData, 1, 1024), nullptr);
    // A length of 0 ends the walk; a length that runs past the record stops it.
    cut = record;
    Put32(cut, sample.data + attr::kLength, 0);
    EXPECT_EQ(FindAttribute(cut.data(), kAttrData, 1, 1024), nullptr);
    cut = record;
    // Added to the offset 128 in 32 bits, this length wraps to 120, which would send the walk
    // backwards. It has to stop before reaching $DATA.
    Put32(cut, sample.fileName + attr::kLength, 0xFFFFFFF8);
    EXPECT_EQ(FindAttribute(cut.data(), kAttrData, 0, 1024), nullptr);
    // A found attribute that is not whole is not returned.
    cut = record;
    // Type and length are intact here, so the walk does reach the attribute. It is the 0x1000
    // bytes of value in a 40-byte attribute that keep it from being returned.
    Put32(cut, sample.namedData + attr::kValueLength, 0x1000);
    EXPECT_EQ(FindAttribute(cut.data(), kAttrData, 1, 1024), nullptr);
    cut = record;
    Put16(cut, sample.data + attr::kRunListOffset, 0x1000);
    EXPECT_EQ(FindAttribute(cut.data(), kAttrData, 0, 1024), nullptr);

    EXPECT_EQ(FindAttribute(static_cast<const uint8_t*>(nullptr), kAttrData, 0, 1024), nullptr);
    EXPECT_EQ(FindAttribute(record.data(), kAttrData, 0, 0), nullptr);
    EXPECT_EQ(FindAttribute(record.data(), kAttrData, 0, 20), nullptr);
}

TEST(IsAttributeInRecord, Cases)
{
    SampleRecord sample;
    Bytes record = sample.builder.Build();
    const uint8_t* r = record.data();
    struct Case {
        const char* what;
        const uint8_t* record;
        int32_t size;
        const uint8_t* attribute;
        // Null for rows that use the shared record as it is. Rows with a change get a copy of
        // their own, because the other rows point into the shared bytes.
        void (*change)(Bytes&, const SampleRecord&);
        bool ok;
    } cases[] = {
        {"resident", r, 1024, r + sample.namedData, nullptr, true},
        {"non-resident", r, 1024, r + sample.data, nullptr, true},
        {"null record", nullptr, 1024, r + sample.data, nullptr, false},
        {"null attribute", r, 1024, nullptr, nullptr, false},
        {"size 0", r, 0, r + sample.data, nullptr, false},
        {"the record's first byte", r, 1024, r, nullptr, false},
        {"before the record", r + 8, 1016, r, nullptr, false},
        {"the end marker", r, 1024, r + sample.namedData + 40, nullptr, false},
        {"past the buffer", r, static_cast<int32_t>(sample.namedData + 16), r + sample.namedData, nullptr, false},
        {"value length 0", r, 1024, r + sample.namedData,
         [](Bytes& b, const SampleRecord& s) { Put32(b, s.namedData + attr::kValueLength, 0); }, false},
        {"value offset 0", r, 1024, r + sample.namedData,
         [](Bytes& b, const SampleRecord& s) { Put16(b, s.namedData + attr::kValueOffset, 0); }, false},
        {"value past the attribute", r, 1024, r + sample.namedData,
         [](Bytes& b, const SampleRecord& s) { Put32(b, s.namedData + attr::kValueLength, 15); }, false},
        {"name of 3 units at 36 in 40 bytes: 3 bytes would fit, 6 do not", r, 1024, r + sample.namedData,
         [](Bytes& b, const SampleRecord& s) { Put16(b, s.namedData + attr::kNameOffset, 36); }, false},
        {"non-resident run list offset past its length", r, 1024, r + sample.data,
         [](Bytes& b, const SampleRecord& s) { Put16(b, s.data + attr::kRunListOffset, 72); }, false},
    };
    for (const Case& c : cases) {
        if (c.change != nullptr) {
            SampleRecord fresh;
            Bytes changed = fresh.builder.Build();
            c.change(changed, fresh);
            // The row's pointer refers to the shared record, so its distance from r is applied to
            // the changed copy. This works because each SampleRecord has the same layout.
            size_t at = c.attribute - r;
            EXPECT_EQ(IsAttributeInRecord(changed.data(), c.size, changed.data() + at), c.ok) << c.what;
        } else {
            EXPECT_EQ(IsAttributeInRecord(c.record, c.size, c.attribute), c.ok) << c.what;
        }
    }
}
