/*
 * Converts between UTF-16 and UTF-8 without reporting errors: malformed input is replaced and the
 * conversion goes on. Both UTF-16 entry points run the same loop, which fetches units through a
 * callable, so they treat surrogates alike. The directions mark damage differently: an unpaired
 * surrogate becomes '_', while bad UTF-8 becomes U+FFFD.
 */
#include "platform/textconv.h"

namespace plat {
namespace {

void AppendCodePoint(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

template <typename UnitAt>
std::string ConvertUnits(size_t units, UnitAt unitAt, bool stopAtNul)
{
    std::string out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unitAt(i);
        if (u == 0 && stopAtNul)
            break;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < units) {
                uint32_t low = unitAt(i + 1);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Each half carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600. The extra ++i keeps the low half from being read again as
                    // unpaired.
                    AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
            out.push_back('_');
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out.push_back('_');
        } else {
            AppendCodePoint(out, u);
        }
    }
    return out;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text)
{
    return ConvertUnits(text.size(), [&](size_t i) { return static_cast<uint32_t>(text[i]); }, false);
}

// Units are built from single bytes, so data needs no alignment and the host's byte order does not
// matter. The count is in units: without a stopping NUL, 2 * units bytes are read.
std::string Utf16LeToUtf8(const uint8_t* data, size_t units, bool stopAtNul)
{
    if (data == nullptr)
        return {};
    return ConvertUnits(
        units, [&](size_t i) { return static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8)); }, stopAtNul);
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t need = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            need = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            need = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            need = 3;
        }
        ++i;
        // A stray continuation byte or a lead byte from 0xF8 up costs one U+FFFD, and decoding
        // resumes at the next byte.
        if (b >= 0x80 && need == 0) {
            out.push_back(u'\xFFFD');
            continue;
        }
        size_t got = 0;
        // Stops before the first byte that is no continuation, so that byte is decoded afresh: E2
        // 82 41 gives U+FFFD and then 'A'.
        while (got < need && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
            ++i;
            ++got;
        }
        // Smallest code point for each count of continuation bytes, which rejects overlong forms:
        // C0 80 decodes to 0, below 0x80, and becomes U+FFFD.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (got != need || cp < minimum[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact and the locale has no
// effect.
std::string AsciiLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string AsciiUpper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace plat
