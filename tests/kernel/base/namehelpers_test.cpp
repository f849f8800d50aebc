/*
 * Pins down the results of the naming helpers: size texts, file-system detection and names, blank
 * trimming and wildcard matching. Most tests walk a table of inputs and expected results, and each
 * failure message names the row, so a new case is usually one new line. Detection is tried on
 * sectors built in memory and on real image files, and the wildcard matcher is tested both whole
 * and through its two inner steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "kernel/base/namehelpers.h"
#include "testpaths.h"

using testsupport::TestData;

// The unit is chosen from the exact byte count, before rounding. So 1048575 stays in KB although
// 1048575 / 1024 = 1023.999 prints as 1024.00, and one byte more gives 1.00MB. Negative counts
// reach no threshold and print in bytes: -4294967303 is -2^32 - 7, whose low 32 bits are those of
// -7.
TEST(FormatSize, UnitsAndBoundaries)
{
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1048575, "1024.00KB"},   // rounded, but still below the MB threshold
        {1048576, "1.00MB"},
        {1073741823, "1024.00MB"},
        {1073741824, "1.00GB"},
        {5368709120, "5.00GB"},
        {13421772800, "12.50GB"},
        {-5, "-5B"},
        {-4294967296 - 7, "-7B"},  // negative counts print as the 32-bit number they hold
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(GetBootSectorFsType, TypeTextsInOrder)
{
    // Builds a zeroed 512-byte sector with texts at given offsets. The copy leaves out the
    // terminating NUL, so "FAT16" without its pad is followed by the sector's zeros, where the
    // full text has three blanks.
    auto sector = [](std::initializer_list<std::pair<size_t, const char*>> texts) {
        std::vector<uint8_t> s(512, 0);
        for (auto [at, text] : texts)
            std::memcpy(s.data() + at, text, std::strlen(text));
        return s;
    };
    // The FAT12 and FAT16 texts lie at offset 54, FAT32 at 82 and NTFS at 3. Rows with two texts
    // fix the order of the tests: the first match decides.
    struct Case {
        std::vector<uint8_t> bytes;
        FsCode code;
        const char* what;
    } cases[] = {
        {sector({{54, "FAT12   "}}), kFsFat12, "FAT12"},
        {sector({{54, "FAT16   "}}), kFsFat16, "FAT16"},
        {sector({{82, "FAT32   "}}), kFsFat32, "FAT32"},
        {sector({{3, "NTFS    "}}), kFsNtfs, "NTFS"},
        {sector({{54, "FAT16   "}, {82, "FAT32   "}}), kFsFat16, "FAT16 is tested before FAT32"},
        {sector({{54, "FAT12   "}, {3, "NTFS    "}}), kFsFat12, "FAT before NTFS"},
        {sector({{54, "FAT16"}}), kFsUnknown, "all 8 bytes count: NULs after the text"},
        {sector({{54, "fat16   "}}), kFsUnknown, "exact case"},
        {sector({{3, "NTFS   X"}}), kFsUnknown, "NTFS with a wrong pad"},
        {sector({}), kFsUnknown, "zeros"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBootSectorFsType(c.bytes.data(), c.bytes.size()), c.code) << c.what;

    // A buffer too short to hold a text is not read past its end.
    std::vector<uint8_t> ntfsOnly = sector({{3, "NTFS    "}});
    // The text takes bytes 3 to 10, so 11 bytes are just enough and 10 are one short. A null
    // pointer gives unknown whatever size is passed with it.
    EXPECT_EQ(GetBootSectorFsType(ntfsOnly.data(), 11), kFsNtfs);
    EXPECT_EQ(GetBootSectorFsType(ntfsOnly.data(), 10), kFsUnknown);
    EXPECT_EQ(GetBootSectorFsType(nullptr, 512), kFsUnknown);
}

// The first 512 bytes are enough for each image, whatever its sector size, because the last of the
// type texts ends at byte 90 (82 + 8).
TEST(GetBootSectorFsType, ImagesFromTheFormattingTools)
{
    struct Case {
        const char* image;
        FsCode code;
    } cases[] = {
        {"fat12-floppy.img", kFsFat12}, {"fat16.img", kFsFat16},   {"fat16-4k.img", kFsFat16},
        {"fat32.img", kFsFat32},        {"ntfs.img", kFsNtfs},     {"ntfs-4k.img", kFsNtfs},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> sector(512);
        std::ifstream in(TestData(c.image), std::ios::binary);
        // A missing or short image ends the test here; otherwise the zeroed buffer would be
        // reported as a wrong file-system type.
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(sector.data()), 512)) << c.image;
        EXPECT_EQ(GetBootSectorFsType(sector.data(), sector.size()), c.code) << c.image;
    }
}

TEST(GetFsTypeName, KnownCodesAndUnidentified)
{
    EXPECT_EQ(GetFsTypeName(kFsFat12), "FAT12");
    EXPECT_EQ(GetFsTypeName(kFsFat16), "FAT16");
    EXPECT_EQ(GetFsTypeName(kFsNtfs), "NTFS");
    EXPECT_EQ(GetFsTypeName(kFsFat32), "FAT32");
    // Codes without a name, negative ones included, share one text instead of giving an empty
    // string.
    for (int32_t code : {-1, 0, 2, 12, 0x42})
        EXPECT_EQ(GetFsTypeName(code), "Unidentified") << code;
}

// Blanks inside the text stay, and a text of nothing but blanks and tabs becomes empty.
TEST(TrimBlanks, BlanksAndTabsAtBothEnds)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  NO NAME    ", "NO NAME"}, {"\t a b \t", "a b"}, {"abc", "abc"}, {" \t \t", ""}, {"", ""},
        {"\nx\n", "\nx\n"},   // only blanks and tabs
    };
    for (const Case& c : cases) {
        // TrimBlanks changes its argument in place, so each case works on a copy.
        std::string s = c.in;
        TrimBlanks(s);
        EXPECT_EQ(s, c.out) << '"' << c.in << '"';
    }
}

// A star splits the pattern into parts that are looked for from left to right, each after the end
// of the one before. For "abcabd" and "a*b*d" they are found at 0, 1 and 5. With "a*d*b" the d is
// found at 5 and no character is left for b. "*?.txt" needs at least five characters, so ".txt"
// with four fails.
TEST(WildcardMatch, Cases)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool caseSensitive;
        bool match;
    } cases[] = {
        {"report.txt", "*.txt", false, true},
        {"a.txt", "?.txt", false, true},
        {"ab.txt", "?.txt", false, false},         // no star: the lengths must be equal
        {"notes.txt.bak", "*.txt", false, true},   // the end is not anchored after a star
        {"abc", "*c", false, true},
        {"REPORT.TXT", "*.txt", true, false},
        {"REPORT.TXT", "*.txt", false, true},
        {"Report.txt", "report.TXT", false, true},
        {"report.txt", "report", false, false},     // no star: whole name
        {"report.txt", "rep*", false, true},
        {"xreport.txt", "rep*", false, false},      // no leading star: anchored at the start
        {"abcabd", "a*b*d", false, true},
        {"abcabd", "a*d*b", false, false},          // parts in order
        {"aXbYc", "a?b?c", true, true},
        {"ab", "a**b", false, true},                // consecutive stars give no empty part
        {"anything", "*", false, true},
        {"", "*", false, true},
        {"anything", "***", false, true},           // stars alone match everything
        {"anything", "", false, false},
        {"", "?", false, false},
        {"é.txt", "?.txt", false, true},            // "?" is one character, not one byte
        {"日本.doc", "??.doc", false, true},
        {"ÉTÉ.TXT", "été.txt", false, false},       // only ASCII letters fold
        {"a.txt", "*?.txt", false, true},
        {".txt", "*?.txt", false, false},
    };
    // The message repeats name, pattern and case flag, since many rows differ in just one of them.
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.name, c.pattern, c.caseSensitive), c.match)
            << '"' << c.name << "\" ~ \"" << c.pattern << "\" caseSensitive=" << c.caseSensitive;
}

// The steps work on UTF-32 text, which is why "?" stands for one character and positions count
// characters, not bytes.
TEST(WildcardMatch, Steps)
{
    EXPECT_TRUE(WildcardPrefixMatch(U"abc", U"a?"));
    EXPECT_FALSE(WildcardPrefixMatch(U"a", U"a?"));   // text shorter than the part
    // Finds the first match at or after the start given: "bc" lies at 1 and 4, so a search from 2
    // passes over the first and returns 4.
    EXPECT_EQ(WildcardFind(U"abcabc", U"bc", 0), 1);
    EXPECT_EQ(WildcardFind(U"abcabc", U"bc", 2), 4);
    EXPECT_EQ(WildcardFind(U"abcabc", U"bc", 5), -1);  // fewer characters left than the part holds
    EXPECT_EQ(WildcardFind(U"abc", U"x", 0), -1);
    // A start at the very end is allowed but finds nothing, as "?" still needs a character to
    // stand for.
    EXPECT_EQ(WildcardFind(U"abc", U"?", 3), -1);
    EXPECT_EQ(WildcardFind(U"abc", U"c", 9), -1);      // a start past the end
}
