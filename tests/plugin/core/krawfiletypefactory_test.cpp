/*
 * Checks the raw file type factory against a table of the 53 types it has to make, in order. The
 * tests take objects from the single factory by index and compare class, name, extension and size
 * limit with the row of the same index. Other tests cover bad indexes, the byte limits of the text
 * copies, and scan buffers that hold nothing usable. Objects come from GetAt as raw pointers, and
 * TypePtr gives them back through Release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

#include "fakevolumeio.h"
#include "rawcorpus.h"
#include "plugin/core/krawfiletype.h"
#include "plugin/krawfiletypefactory.h"

namespace {

// What one factory index has to deliver. The row's position is part of the expectation, and the
// extension is no key: KJPEGCameraFileType and KJPEGFileType both have "jpg".
struct TypeRow {
    const char* cls;
    const char* name;
    const char* ext;
    // Needs 64 bits, since KWAVFileType's 0x100000006 and KAVIFileType's 0x2000000000 do not fit
    // in 32.
    int64_t max;   // 0: the type keeps none
};

// The 53 types in factory order, as the plug-in promises them to the program.
const TypeRow kTypes[] = {
    {"KDOCFileType", "Office WORD Document", "doc", 0x7FFFFFFF},
    {"KXLSFileType", "Office Excel Document", "xls", 0x7FFFFFFF},
    {"KPPTFileType", "Office PowerPoint Document", "ppt", 0x7FFFFFFF},
    {"KVSDFileType", "Office VISIO Document", "vsd", 0x7FFFFFFF},
    {"KMPPFileType", "Office Project Document", "mpp", 0x7FFFFFFF},
    {"KPUBFileType", "Office Publisher Document", "pub", 0x7FFFFFFF},
    {"KDOCXFileType", "Office2007 Word Document", "docx", 0x40000000},
    {"KXLSXFileType", "Office2007 Excel Document", "xlsx", 0x40000000},
    {"KPPTXFileType", "Office2007 PowerPoint Document", "pptx", 0x40000000},
    {"KODTFileType", "OpenOffice2 Text File", "odt", 0x40000000},
    {"KODSFileType", "OpenOffice2 Spreadsheet File", "ods", 0x40000000},
    {"KODPFileType", "OpenOffice2 Presentation File", "odp", 0x40000000},
    {"KODGFileType", "OpenOffice2 Drawing File", "odg", 0x40000000},
    {"KODBFileType", "OpenOffice2 DataBase File", "odb", 0x40000000},
    {"KASFFileType", "ASF Files", "asf", 0x7FFFFFFF},
    {"KWMAFileType", "Windows Media Audio File", "wma", 0x7FFFFFFF},
    {"KWMVFileType", "Windows Media Video File", "wmv", 0x7FFFFFFF},
    {"KMOVFileType", "QuickTime Movie File", "mov", 0x7FFFFFFF},
    {"K3GPFileType", "3GP Video File", "3gp", 0x7FFFFFFF},
    {"KM4AFileType", "MP4 Audio File", "m4a", 0x7FFFFFFF},
    {"KMP4FileType", "MP4 Video File", "mp4", 0x7FFFFFFF},
    {"KMP3FileType", "MPEG Audio Layer 3", "mp3", 0x40000000},
    {"KWAVFileType", "WAVE Sound", "wav", 0x100000006},
    {"KAVIFileType", "AVI Clip", "avi", 0x2000000000},
    {"KHTMLFileType", "HTML file", "htm", 0x4000000},
    {"KXMLFileType", "XML file", "xml", 0x4000000},
    {"KTXTFileType", "text file", "txt", 0x1000000},
    {"KHLPFileType", "Help File", "hlp", 0x7FFFFFFF},
    {"KCHMFileType", "CHM File", "chm", 0x7FFFFFFF},
    {"KPDFFileType", "Adobe PDF file", "pdf", 0x40000000},
    {"KPSTFileType", "Outlook Data File", "pst", 0x7FFFFFFF},
    {"KDBXFileType", "Outlook Express Data File", "dbx", 0x7FFFFFFF},
    {"KDWGFileType", "Autocad Drawing file", "dwg", 0x7FFFFFFF},
    {"KPSDFileType", "Adobe Photoshop", "psd", 0x7FFFFFFF},
    {"KCDRFileType", "Coreldraw Files", "cdr", 0x7FFFFFFF},
    {"KPSPFileType", "Paint Shop Pro", "psp", 0x7FFFFFFF},
    {"KPCXFileType", "Paintbrush file", "pcx", 0x7F000000},
    {"KJPEGCameraFileType", "JPEG Camera file", "jpg", 0x8000000},
    {"KJPEGFileType", "JPEG Graphics file", "jpg", 0x8000000},
    {"KGIFFileType", "GIF Files", "gif", 0x10000000},
    {"KWMFFileType", "WMF Image", "wmf", 0x200000},
    {"KEMFFileType", "Enhanced Metafiles", "emf", 0x200000},
    {"KPNGFileType", "PNG Image", "png", 0x40000000},
    {"KSWFFileType", "SWF File", "swf", 0x200000},
    {"KBMPFileType", "Bitmap Image", "bmp", 0x7FFFFFFF},
    {"KCURFileType", "Cursor file", "cur", 0x100000},
    {"KICOFileType", "Icon file", "ico", 0x100000},
    {"KZIPFileType", "ZIP file", "zip", 0x7FFFFFFF},
    {"KRARFileType", "WinRAR File", "rar", 0x7FFFFFFF},
    {"KCABFileType", "CAB File", "cab", 0x7FFFFFFF},
    {"KMDBFileType", "Access Database File", "mdb", 0},
    {"KMDFFileType", "SQL Database File", "mdf", 0},
    {"KBookmarkFileType", "FireFox Bookmarks File", "html", 0x100000},
};
// The loops below run to a literal 53 and index this table, so a row added or lost has to stop the
// build.
static_assert(sizeof kTypes / sizeof kTypes[0] == 53);

// Lets unique_ptr end an object through its own Release instead of delete.
struct Releaser {
    void operator()(IRawFileType* p) const
    {
        if (p != nullptr)
            p->Release();
    }
};
using TypePtr = std::unique_ptr<IRawFileType, Releaser>;

// Gives the readable name of the object's dynamic class, so a wrong class behind the interface
// shows up. It falls back to the raw typeid name when demangling fails.
std::string ClassName(const IRawFileType& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(type).name(), nullptr, nullptr, &status);
    std::string name = status == 0 ? demangled : typeid(type).name();
    // __cxa_demangle returns malloc memory, so it is freed here, after the copy into name; on
    // failure the pointer is null and free does nothing.
    std::free(demangled);
    return name;
}

}  // namespace

TEST(KRawFileTypeFactory, MakesTheFiftyThreeTypesInTableOrder)
{
    IRawFileTypeFactory& factory = KRawFileTypeFactory::Instance();
    ASSERT_EQ(factory.GetCount(), 53);
    for (int32_t i = 0; i < 53; ++i) {
        const TypeRow& row = kTypes[i];
        SCOPED_TRACE(row.cls);
        TypePtr type(factory.GetAt(i));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(ClassName(*type), row.cls);
        ASSERT_EQ(type->Initiate(), 1);
        // The buffer starts as zeros because a copy writes at most size - 1 bytes and leaves the
        // last one to the caller; without them a long text could run on unterminated.
        char text[260] = {};
        type->GetName(text, sizeof text);
        EXPECT_STREQ(text, row.name);
        std::memset(text, 0, sizeof text);
        type->GetExtension(text, sizeof text);
        EXPECT_STREQ(text, row.ext);
        // The maximum is read through KRawTypeBase. The cast pointer only borrows the object,
        // which type still owns.
        auto* base = dynamic_cast<KRawTypeBase*>(type.get());
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->GetMaxFileSize(), row.max);
        // A maximum set from outside lasts until the next Initiate, BeginScan or EndScan; subtypes and the
        // database types keep theirs.
        type->SetMaxFileSize(1000);
        // Indexes 0 to 16 run from KDOCFileType to KWMVFileType and ignore the 1000, as do the two
        // rows with maximum 0. KMOVFileType at index 17 is the first to take it.
        EXPECT_EQ(base->GetMaxFileSize(), row.max == 0 || i <= 16 ? row.max : 1000);
        type->EndScan();
        EXPECT_EQ(base->GetMaxFileSize(), row.max);
        EXPECT_EQ(type->ReservedA(7), 0);
        EXPECT_EQ(type->ReservedB(7), 0);
    }
}

TEST(KRawFileTypeFactory, RefusesIndexesOutOfRangeAndMakesNewObjects)
{
    IRawFileTypeFactory& factory = KRawFileTypeFactory::Instance();
    // Valid indexes are 0 to 52; one step outside on either side gives null.
    EXPECT_EQ(factory.GetAt(-1), nullptr);
    EXPECT_EQ(factory.GetAt(53), nullptr);
    TypePtr first(factory.GetAt(0));
    TypePtr second(factory.GetAt(0));
    ASSERT_NE(first, nullptr);
    // The same index gives a separate object on each call, so each TypePtr releases its own.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(&KRawFileTypeFactory::Instance(), &factory);
}

TEST(KRawFileTypeFactory, NamesAreCopiedWithinTheSizeGiven)
{
    TypePtr type(KRawFileTypeFactory::Instance().GetAt(38));   // "JPEG Graphics file"
    type->GetName(nullptr, 260);                               // nothing to write into: nothing happens
    char text[8];
    std::memset(text, 'x', sizeof text);
    type->GetName(text, 5);
    EXPECT_EQ(std::string(text, 8), "JPEGxxxx");               // 4 characters, the fifth byte is the caller's
    std::memset(text, 'x', sizeof text);
    type->GetExtension(text, 6);
    // Size 6 allows five bytes: "jpg" and two zeros, with the last three x untouched. The explicit
    // length 8 keeps the zeros from ending the expected string early.
    EXPECT_EQ(std::string(text, 8), std::string("jpg\0\0xxx", 8));   // padded with zeros up to size - 1
    // Here size - 1 would be -1 or -2, so the copy has to stop before using it as a length.
    for (int32_t size : {0, -1}) {
        std::memset(text, 'x', sizeof text);
        type->GetName(text, size);
        EXPECT_EQ(std::string(text, 8), "xxxxxxxx");
    }
}

TEST(KRawFileTypeFactory, EveryTypeIgnoresBuffersWithoutUsableSectors)
{
    // Eight real sectors of 512 bytes stand behind the buffers, so each case below fails by its
    // one bad field.
    std::vector<uint8_t> data(4096, 0);
    testsupport::FakeVolumeIO volume(data, 512);
    // The first sectors differ, so a scanner shared between subtypes cannot take one buffer for
    // another it has already seen.
    const tagRawScanBuffer buffers[] = {
        {0, nullptr, 8, 512, &volume},      // no data
        {8, data.data(), 8, 0, &volume},    // no sector size
        {16, data.data(), 8, -512, &volume},
        {24, data.data(), -1, 512, &volume},
        {32, data.data(), 0, 512, &volume},
    };
    for (int32_t i = 0; i < 53; ++i) {
        SCOPED_TRACE(kTypes[i].cls);
        TypePtr type(KRawFileTypeFactory::Instance().GetAt(i));
        type->BeginScan();
        testsupport::HitList hits;
        for (const tagRawScanBuffer& buffer : buffers)
            type->ScanThisFileType(&buffer, &hits);
        type->EndScan();
        EXPECT_TRUE(hits.hits.empty());
        // Only the two database types tell size limits; the others answer 0 and write nothing.
        tagRawSizeLimits limits{1, 2};
        // Both kinds of type answer 0, so only the preset 1 and 2 show whether anything was
        // written. The 16 is the room for two 64-bit limits.
        EXPECT_EQ(type->QueryInfo(0, &limits, 16), 0u);
        if (kTypes[i].max != 0) {
            EXPECT_EQ(limits.u64MinSize, 1u);
            EXPECT_EQ(limits.u64MaxSize, 2u);
        } else {
            EXPECT_EQ(limits.u64MinSize, 0x500000u);
            // Index 50 is KMDBFileType; the other one, KMDFFileType at 51, has twice its upper
            // limit.
            EXPECT_EQ(limits.u64MaxSize, i == 50 ? 0x3200000u : 0x6400000u);
        }
    }
}
