/*
 * Recognises a file system from fixed texts in a boot sector, turns codes and byte counts into
 * display text, trims blanks and matches names against wildcard patterns. The matcher is the only
 * part with several stages: it decodes both strings to one element per character, cuts the pattern
 * at its stars, anchors the first part or searches for it, then looks for each later part behind
 * the previous match. No state survives between calls.
 */
#include "kernel/base/namehelpers.h"

#include <cstdio>
#include <cstring>

#include "kernel/base/fatlayout.h"
#include "kernel/base/lereader.h"
#include "kernel/base/ntfslayout.h"
#include "platform/stringtable.h"
#include "platform/textconv.h"

namespace {

constexpr uint32_t kIdsUnidentified = 2077;

// The array type takes exactly eight characters plus the terminator, so a literal with the wrong
// padding does not compile. A null from Bytes counts as no match.
bool TypeTextAt(const LeReader& sector, uint64_t offset, const char (&text)[9])
{
    const uint8_t* p = sector.Bytes(offset, fat::boot::kTypeTextLength);
    return p != nullptr && std::memcmp(p, text, fat::boot::kTypeTextLength) == 0;
}

// UTF-8 to characters; a malformed sequence becomes U+FFFD, one character.
std::u32string DecodeUtf8(std::string_view text)
{
    std::u16string units = plat::Utf8ToUtf16(text);
    std::u32string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        // Utf8ToUtf16 only makes well-formed pairs.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The low unit is then skipped so that the pair counts as one character.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(u);
    }
    return out;
}

// Does no bounds check: the caller must ensure that at + part.size() does not exceed text.size().
bool PartMatchesAt(std::u32string_view text, size_t at, std::u32string_view part)
{
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] != U'?' && part[i] != text[at + i])
            return false;
    }
    return true;
}

}  // namespace

FsCode GetBootSectorFsType(const uint8_t* sector, size_t size)
{
    LeReader boot(sector, size);
    if (TypeTextAt(boot, fat::boot::kTypeText16, "FAT12   "))
        return kFsFat12;
    if (TypeTextAt(boot, fat::boot::kTypeText16, "FAT16   "))
        return kFsFat16;
    if (TypeTextAt(boot, fat::boot::kTypeText32, "FAT32   "))
        return kFsFat32;
    if (TypeTextAt(boot, ntfs::boot::kOemName, "NTFS    "))
        return kFsNtfs;
    return kFsUnknown;
}

std::string GetFsTypeName(int32_t fsCode)
{
    switch (fsCode) {
    case kFsFat12:
        return "FAT12";
    case kFsFat16:
        return "FAT16";
    case kFsNtfs:
        return "NTFS";
    case kFsFat32:
        return "FAT32";
    default:
        return plat::LoadString(kIdsUnidentified);
    }
}

std::string FormatSize(int64_t bytes)
{
    constexpr int64_t kKB = 1024;
    constexpr int64_t kMB = kKB * 1024;
    constexpr int64_t kGB = kMB * 1024;
    char text[64];
    // The largest unit is tested first, so 1572864 bytes fails the GB test and prints as "1.50MB".
    if (bytes >= kGB)
        std::snprintf(text, sizeof text, "%.2fGB", static_cast<double>(bytes) / static_cast<double>(kGB));
    else if (bytes >= kMB)
        std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(bytes) / static_cast<double>(kMB));
    else if (bytes >= kKB)
        std::snprintf(text, sizeof text, "%.2fKB", static_cast<double>(bytes) / static_cast<double>(kKB));
    else
        std::snprintf(text, sizeof text, "%dB", static_cast<int32_t>(static_cast<uint32_t>(bytes)));
    return text;
}

void TrimBlanks(std::string& text)
{
    constexpr const char* kBlanks = " \t";
    size_t last = text.find_last_not_of(kBlanks);
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    // Cannot get npos here, because the search above has already found a character that is not
    // blank.
    text.erase(0, text.find_first_not_of(kBlanks));
}

bool WildcardPrefixMatch(std::u32string_view text, std::u32string_view part)
{
    return text.size() >= part.size() && PartMatchesAt(text, 0, part);
}

int64_t WildcardFind(std::u32string_view text, std::u32string_view part, size_t start)
{
    // Testing start first keeps the unsigned subtraction from wrapping to a huge remainder.
    if (start > text.size() || text.size() - start < part.size())
        return -1;
    for (size_t at = start; at + part.size() <= text.size(); ++at) {
        if (PartMatchesAt(text, at, part))
            return static_cast<int64_t>(at);
    }
    return -1;
}

bool WildcardMatch(std::string_view name, std::string_view pattern, bool caseSensitive)
{
    if (pattern.empty())
        return false;
    // Stars alone, one or more, match everything.
    if (pattern.find_first_not_of('*') == std::string_view::npos)
        return true;

    // Decoding lets "?" consume a whole character instead of one byte of it. Name and pattern must
    // be folded alike.
    std::u32string text = caseSensitive ? DecodeUtf8(name) : DecodeUtf8(plat::AsciiLower(std::string(name)));
    std::u32string pat = caseSensitive ? DecodeUtf8(pattern) : DecodeUtf8(plat::AsciiLower(std::string(pattern)));

    // The parts between the stars, in order; runs of stars give no empty part.
    std::u32string_view rest(pat);
    // Index of the first character not yet consumed, so parts cannot overlap. With "a*c?" on
    // "abcd", "a" moves it to 1, then "c?" is found at 2 and moves it to 4.
    size_t position = 0;
    bool first = true;
    while (!rest.empty()) {
        size_t star = rest.find(U'*');
        std::u32string_view part = rest.substr(0, star);
        rest = star == std::u32string_view::npos ? std::u32string_view() : rest.substr(star + 1);
        if (part.empty()) {
            // An empty part before any text comes from a leading star; clearing the flag makes the
            // next part searched for rather than anchored.
            first = false;
            continue;
        }
        if (first) {
            // The pattern does not begin with a star: its first part is anchored at the start of the name, and a
            // pattern without any star must match the whole name.
            if (!WildcardPrefixMatch(text, part))
                return false;
            // The prefix already matched, so equal lengths mean a full match; without this "note"
            // would match "notes".
            if (pat.find(U'*') == std::u32string::npos && text.size() != part.size())
                return false;
            position = part.size();
        } else {
            // Taking the earliest match leaves the most text for the later parts, so no
            // backtracking is needed.
            int64_t found = WildcardFind(text, part, position);
            if (found < 0)
                return false;
            position = static_cast<size_t>(found) + part.size();
        }
        first = false;
    }
    return true;
}
