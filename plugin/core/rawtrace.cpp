/*
 * Returns 0 at once, without reading the format or further arguments.
 */
#include "plugin/core/rawtrace.h"

int RawTrace(const char* /*format*/, ...)
{
    return 0;
}
