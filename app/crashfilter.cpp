#include "app/crashfilter.h"

#include <unistd.h>

namespace {

// Writes the text with write(2): allowed inside a signal handler.
void WriteStderr(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    while (length > 0) {
        ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

int CrashFilter(const tagCrashInfo& info)
{
    // The crash page (prepared before any crash) and the report program plug in here.
    char number[4] = {'0', '0', '\0', '\0'};
    int signal = info.nSignal < 0 ? 0 : info.nSignal % 100;
    number[0] = static_cast<char>('0' + signal / 10);
    number[1] = static_cast<char>('0' + signal % 10);
    WriteStderr("Vardamo stopped after a fatal error (signal ");
    WriteStderr(number);
    WriteStderr(").\n");
    return 1;
}
