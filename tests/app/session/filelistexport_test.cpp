// The file-list export without a widget: its progress is begun and ended once however the listing ends, whether it
// is written whole, stopped by the user or cut by a write that fails.
#include "foundfilestest.h"

#include "app/session/filelistexport.h"
#include "kernel/base/iprogress.h"
#include "platform/files.h"
#include "testpaths.h"

#include <gtest/gtest.h>

using namespace foundtest;

namespace {

// Counts the progress calls and asks to stop once stopAfter reports have come (0: never).
struct CCountingClient : IProgress_Client {
    int begins = 0;
    int ends = 0;
    int reports = 0;
    int stopAfter = 0;
    void SetStage(uint16_t) override {}
    void SetMaxValue(uint64_t) override {}
    void SetValue(uint64_t) override { ++reports; }
    void BeginProgress() override { ++begins; }
    void EndProgress() override { ++ends; }
    bool IsCanceled() override { return stopAfter > 0 && reports >= stopAfter; }
};

TEST(FileListExportUnit, TheProgressEndsHoweverTheListingEnds)
{
    CMemoryFiles files;
    for (int i = 0; i < 10000; ++i)
        files.SizedFile(files.Root(), std::to_string(i) + ".txt", 10);
    KNodeTree& tree = files.Finish();
    const std::string folder = testsupport::ScratchFolder("export-unit");

    struct tagCase {
        const char* what;
        bool open;       // the list file is open (else every write fails)
        int stopAfter;
        ResultCode result;
    } cases[] = {
        {"whole", true, 0, ResultCode::kSuccess},
        {"stopped", true, 1, ResultCode::kCancelled},
        {"write fails", false, 0, ResultCode::kInvalidHandle},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.what);
        plat::OutFile file;
        if (c.open) {
            ASSERT_EQ(AsResultCode(file.CreateNew(folder + "/" + c.what + ".txt")), ResultCode::kSuccess);
        }
        CCountingClient client;
        client.stopAfter = c.stopAfter;
        EXPECT_EQ(ExportFileList(tree, tree.GetRoot(), std::string(), file, &client), c.result);
        EXPECT_EQ(client.begins, 1);
        EXPECT_EQ(client.ends, 1);
    }
    EXPECT_NE(testsupport::ReadWholeFile(folder + "/whole.txt").find("\t\t10000 File(s) \t100000 bytes\r\n"),
              std::string::npos);
}

}  // namespace
