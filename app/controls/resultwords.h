// Result codes in words: the one place where a code from the kernel or the platform becomes text for the user.
#pragma once

#include "platform/win32error.h"

#include <string>

// A few words on what went wrong ("access denied", "the disk is full", ...), without the code's number; any code
// without words of its own has the same general ones.
std::string DescribeResult(ResultCode code);
