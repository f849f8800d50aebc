/*
 * Checks UTF-16 to UTF-8 conversion and the way back, including what malformed input turns into.
 */
#include <gtest/gtest.h>

#include "platform/textconv.h"

using namespace plat;

TEST(TextConv, Utf16ToUtf8)
{
    EXPECT_EQ(Utf16ToUtf8(u"abc"), "abc");
    EXPECT_EQ(Utf16ToUtf8(u"\u00e9\u4e2d"), "\xc3\xa9\xe4\xb8\xad");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
    // Unpaired surrogates, high then low, become "_".
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(Utf16ToUtf8(lone), "a_b_");
    const char16_t highAtEnd[] = {u'x', 0xD83D, 0};
    EXPECT_EQ(Utf16ToUtf8(highAtEnd), "x_");
}

TEST(TextConv, LittleEndianBytes)
{
    const uint8_t bytes[] = {'H', 0, 'i', 0, 0, 0, 'X', 0};
    // With true the conversion stops at the zero unit, so the "X" behind it is dropped.
    EXPECT_EQ(Utf16LeToUtf8(bytes, 4, true), "Hi");
    EXPECT_EQ(Utf16LeToUtf8(bytes, 2, false), "Hi");
    // A null pointer gives empty text even with a count of 3.
    EXPECT_EQ(Utf16LeToUtf8(nullptr, 3, false), "");
}

TEST(TextConv, Utf8ToUtf16RoundTripAndMalformed)
{
    std::u16string s = u"na\u00efve \U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
    EXPECT_EQ(Utf8ToUtf16("\xff"), u"\uFFFD");
    // Both bytes together give one replacement character, not one each.
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\uFFFD");   // overlong "/"
    EXPECT_EQ(Utf8ToUtf16("\xe4\xb8"), u"\uFFFD");   // cut short
}
