// The compound-file probe of the quick previewer: real documents made by LibreOffice (when it is installed) as the
// oracle, small files built here for the names and the broken structures (loops, indices out of range, cut files).
#include "app/preview/compoundfileprobe.h"
#include "compoundfilemaker.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <string>
#include <vector>

namespace {

const std::vector<std::string_view> kNames = {"Book",  "Workbook",   "WordBook",   "Word",
                                              "WordDocument", "PP40", "PowerPoint", "PowerPoint Document"};

int Find(const std::vector<uint8_t>& file)
{
    return CCompoundFileProbe::FindRootStream(file.data(), file.size(), kNames);
}

TEST(CompoundFileProbe, FindsTheFirstListedStreamOfTheRootStorage)
{
    using apptest::MakeCompoundFile;
    EXPECT_EQ(Find(MakeCompoundFile({"WordDocument", "1Table"})), 4);
    EXPECT_EQ(Find(MakeCompoundFile({"1Table", "workbook"})), 1) << "names compare without case";
    // The list's order decides, not the directory's.
    EXPECT_EQ(Find(MakeCompoundFile({"PowerPoint Document", "Book"})), 0);
    EXPECT_EQ(Find(MakeCompoundFile({"Other", "WordDocumentX"})), -1);
    // A storage of a listed name is no stream.
    EXPECT_EQ(Find(MakeCompoundFile({"Word"}, /*storage=*/true)), -1);
    const std::vector<uint8_t> plain(4096, 'a');
    EXPECT_FALSE(CCompoundFileProbe::IsCompoundFile(plain.data(), plain.size()));
    EXPECT_EQ(Find(plain), -1);
}

TEST(CompoundFileProbe, BrokenStructuresEndWithNo)
{
    struct {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
    } cases[] = {
        {"directory chain loops", [](std::vector<uint8_t>& f) { apptest::PutU32(f, 512 + 4 * 1, 1); }},
        {"directory sector out of the file", [](std::vector<uint8_t>& f) { apptest::PutU32(f, 0x30, 5000); }},
        {"FAT sector out of the file", [](std::vector<uint8_t>& f) { apptest::PutU32(f, 0x4C, 0x7FFFFFF0); }},
        {"FAT count larger than the file", [](std::vector<uint8_t>& f) { apptest::PutU32(f, 0x2C, 1000000); }},
        {"DIFAT chain loops", [](std::vector<uint8_t>& f) {
             apptest::PutU32(f, 0x2C, 200);
             apptest::PutU32(f, 0x44, 0);
         }},
        {"root's child out of range", [](std::vector<uint8_t>& f) { apptest::PutU32(f, 1024 + 0x4C, 900); }},
        {"siblings loop", [](std::vector<uint8_t>& f) { apptest::PutU32(f, 1024 + 128 + 0x48, 1); }},
        {"name length odd and long", [](std::vector<uint8_t>& f) { apptest::PutU16(f, 1024 + 128 + 0x40, 201); }},
        {"cut after the header", [](std::vector<uint8_t>& f) { f.resize(600); }},
        {"bad sector shift", [](std::vector<uint8_t>& f) { apptest::PutU16(f, 0x1E, 30); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = apptest::MakeCompoundFile({"Book"});
        ASSERT_EQ(Find(file), 0);
        c.damage(file);
        const int found = Find(file);
        // A loop of siblings still finds the one entry it holds; everything else gives no.
        if (std::string(c.name) == "siblings loop")
            EXPECT_EQ(found, 0) << c.name;
        else
            EXPECT_EQ(found, -1) << c.name;
    }
}

// Documents made by LibreOffice: Word and Excel files of the old formats carry the streams the probe looks for.
TEST(CompoundFileProbe, RealDocumentsFromLibreOffice)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::string folder = testsupport::ScratchFolder("compound-real");
    testsupport::RunCommand("cd '" + folder + "' && printf 'Hello\\n' > letter.txt && printf '1,2\\n3,4\\n' > "
                            "sheet.csv && soffice -env:UserInstallation=file://" + folder +
                            "/profile --headless --norestore --convert-to doc letter.txt >/dev/null 2>&1 && soffice "
                            "-env:UserInstallation=file://" + folder +
                            "/profile --headless --norestore --convert-to xls sheet.csv >/dev/null 2>&1");
    struct {
        const char* file;
        int expected;
    } cases[] = {{"letter.doc", 4}, {"sheet.xls", 1}};
    for (const auto& c : cases) {
        const std::string bytes = testsupport::ReadWholeFile(folder + "/" + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_TRUE(CCompoundFileProbe::IsCompoundFile(data, bytes.size())) << c.file;
        EXPECT_EQ(CCompoundFileProbe::FindRootStream(data, bytes.size(), kNames), c.expected) << c.file;
    }
}

}  // namespace
