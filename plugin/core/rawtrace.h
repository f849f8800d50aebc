// The plug-in's printf-style trace. Detectors call it with what they find; this build writes nothing.
#pragma once

int RawTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
