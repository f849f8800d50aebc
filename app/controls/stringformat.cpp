/*
 * Turns a printf format and its arguments into a std::string; both public functions pass their
 * argument list to FormatV, which measures first and then writes.
 */
#include "app/controls/stringformat.h"

#include "platform/stringtable.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string FormatV(const char* format, va_list args)
{
    // The measuring pass uses up its list, so it gets a copy and args stays fresh for the writing
    // pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    // One extra char for the null that vsnprintf writes: "abc" measures 3, needs 4, and is cut
    // back to 3.
    std::string out(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

std::string FormatStringId(uint32_t formatId, ...)
{
    const std::string format = plat::LoadString(formatId);
    va_list args;
    va_start(args, formatId);
    std::string out = FormatV(format.c_str(), args);
    va_end(args);
    return out;
}
