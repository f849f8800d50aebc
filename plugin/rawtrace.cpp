/*
 * Drops all trace output, though callers still evaluate their arguments.
 */
#include "plugin/rawtrace.h"

int RawTrace(const char* /*format*/, ...)
{
    return 0;
}
