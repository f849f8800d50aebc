// The program itself: started off screen on the demonstration-style path, it writes its trace in the start-up
// order, shows its main window, writes the screenshot and ends with status 0.
#include "apptestsupport.h"

#include "platform/files.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at newlines. A final newline adds no empty entry, so the last element is the last line
// written, and an empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Startup, TraceFollowsTheStartUpOrderAndTheWindowShows)
{
    const std::string folder = testsupport::ScratchFolder("startup");
    const std::string shot = folder + "/main.png";
    const std::string program = plat::ProgramFolder() + "/vardamo";
    ASSERT_TRUE(plat::PathExists(program)) << program;
    // Starts at a failing value, so a status that was never filled in can't pass for success.
    int status = -1;
    // Works in the scratch folder and draws off screen, so no display is needed. The 60-second
    // timeout makes a program that hangs fail the status check, and 2>&1 joins its trace to the
    // captured output.
    const std::string output = testsupport::RunCommand("cd '" + folder + "' && QT_QPA_PLATFORM=offscreen VARDAMO_DISKS= VARDAMO_SCREENSHOT='" +
                                                           shot + "' timeout 60 '" + program + "' 2>&1",
                                                       &status);
    EXPECT_EQ(status, 0) << output;

    const std::string hashes(50, '#');
    const std::string dollars(50, '$');
    const std::vector<std::string> expected = {
        hashes,
        hashes,
        "Loading the file-type plug-ins...",
        "Creating the main frame...",
        "Creating statebar...",
        "Creating topbar...",
        "Creating main page manager...",
        "Creating start page...",
        "Creating recovery page...",
        "Creating child pages of recovery page...",
        "Activating the device page...",
        "Appending the start page...",
        "Appending the recovery page...",
        "Appending the case study page...",
        "Activating the start page...",
        "Showing the main frame...",
        "Updating the main frame...",
        "Releasing the file types...",
        dollars,
        dollars,
    };
    // Each expected line in this order; other lines (Qt's own) may come between them.
    std::vector<std::string> lines = Lines(output);
    // Index of the first expected line not found yet. It moves only on a match, so a line that
    // comes too early is passed over: if the topbar line preceded the statebar line, the index
    // would stop at 5 instead of reaching 20.
    size_t next = 0;
    for (const std::string& line : lines) {
        if (next < expected.size() && line == expected[next])
            ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing from here: " << (next < expected.size() ? expected[next] : "")
                                     << "\n" << output;
    EXPECT_EQ(lines.empty() ? "" : lines.back(), dollars) << "the application object goes last";

    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << output;
    // The main window's starting size, so the screenshot shows the whole frame and not a part of
    // it.
    EXPECT_EQ(image.size(), QSize(800, 600));
}

}  // namespace
