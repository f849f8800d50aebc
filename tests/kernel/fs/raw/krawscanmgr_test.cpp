/*
 * Checks how the raw-scan registry turns a folder of plug-in libraries into an indexed list of
 * file types, and how its small hit array stores results. A registry test fills a scratch folder,
 * names it through a static setter and then constructs KRawScanMgr handles, so the setter must run
 * before the first handle. Live handles share one set of types, which is released with the last of
 * them. The dlopen helpers look into the process from outside the registry, to tell whether a
 * library is loaded and how many type objects it still holds.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kernel/fs/raw/krawfilearray.h"
#include "kernel/fs/raw/krawscanmgr.h"
#include "testpaths.h"

namespace fs = std::filesystem;

namespace {

// Whether the library at path is loaded in this process (the loader matches the file itself, not its name).
bool IsLoaded(const std::string& path)
{
    // RTLD_NOLOAD yields a handle only for a library that is already loaded, so the question
    // itself loads nothing.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without this dlclose the check
    // would keep the library loaded and spoil later answers.
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

// The number of type objects alive in a loaded test plug-in; -1 when it is not loaded.
int LiveTypes(const std::string& path)
{
    // The reference taken here keeps the library mapped while its function is called, so dlclose
    // has to come after the count is read.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1;
    auto live = reinterpret_cast<int (*)()>(::dlsym(handle, "TestPluginLiveTypes"));
    // A loaded library without the counting function also gives -1, so a result of 0 or more means
    // both loaded and counted.
    const int n = live != nullptr ? live() : -1;
    ::dlclose(handle);
    return n;
}

void Place(const std::string& source, const std::string& target, fs::perms mode)
{
    // The mode is set after the copy and replaces whatever mode the copy got, so the umask and the
    // source's own mode do not decide the test.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, mode);
}

struct Row {
    const char* ext;
    const char* name;
    uint32_t id;
};

// Compares the whole list by index, so order matters as well as content. It also demands the
// starting state, selected and with no finds, so call it before a test changes a record. A failed
// ASSERT leaves only this helper, not the calling test.
void ExpectTypes(KRawScanMgr& registry, const std::vector<Row>& rows)
{
    ASSERT_EQ(registry.GetTypeCount(), static_cast<int32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        tagRawFileType info;
        ASSERT_TRUE(registry.GetTypeInfo(static_cast<int32_t>(i), &info));
        EXPECT_EQ(info.strExtension, rows[i].ext);
        EXPECT_EQ(info.strName, rows[i].name);
        EXPECT_EQ(info.u32Id, rows[i].id);
        EXPECT_EQ(info.u32Selected, 1u);
        EXPECT_EQ(info.u32FoundCount, 0u);
        EXPECT_NE(info.pType, nullptr);
    }
}

class RegistryFolder : public ::testing::Test {
protected:
    // The plug-in folder is static and would outlast the test. TearDown runs even after a failed
    // ASSERT, when the rest of the test body is skipped.
    void TearDown() override { KRawScanMgr::SetPluginFolderForTests(""); }
    // Valid only once the test has assigned folder.
    std::string In(const char* name) const { return folder + "/" + name; }
    static std::string Built(const char* name) { return std::string(VARDAMO_TEST_PLUGINS) + "/" + name; }
    std::string folder;
};

const fs::perms kOwnerOnly = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;   // 0755

}  // namespace

// The numeric prefixes fix the name order. The link sorts before alpha and other refused files
// sort between alpha and beta, so a wrongly accepted one would shift the expected indexes and ids.
TEST_F(RegistryFolder, LoadsGoodPluginsInNameOrderAndRefusesTheRest)
{
    folder = testsupport::ScratchFolder("rawscanmgr-plugins");
    Place(Built("alpha.api"), In("10-alpha.api"), kOwnerOnly);
    Place(Built("beta.api"), In("20-beta.api"), kOwnerOnly);
    Place(Built("no-export.api"), In("30-no-export.api"), kOwnerOnly);
    Place(Built("null-factory.api"), In("40-null-factory.api"), kOwnerOnly);
    Place(Built("fail-initiate.api"), In("50-fail-initiate.api"), kOwnerOnly);
    // Good code under names that must be refused: a symlink, writable by group, writable by others, a foreign
    // owner (only where this process may give files away), a folder, and a file without the suffix.
    Place(Built("beta.api"), In("beta-target.so"), kOwnerOnly);
    // A relative link target is resolved from the link's own folder, so this reaches the good
    // library beside it.
    fs::create_symlink("beta-target.so", In("05-link.api"));
    Place(Built("beta.api"), In("12-group-writable.api"), kOwnerOnly | fs::perms::group_write);
    Place(Built("beta.api"), In("13-others-writable.api"), kOwnerOnly | fs::perms::others_write);
    Place(Built("beta.api"), In("14-foreign.api"), kOwnerOnly);
    const bool foreign = ::chown(In("14-foreign.api").c_str(), 65534, 65534) == 0;
    fs::create_directory(In("15-folder.api"));
    Place(Built("beta.api"), In("beta.txt"), kOwnerOnly);
    KRawScanMgr::SetPluginFolderForTests(folder);

    // Ids run on across plug-ins as 4096 plus the index: the first beta type, at index 2, gets
    // 4098. Plug-ins that give no type use up no id.
    const std::vector<Row> rows = {
        {"aa1", "Alpha one", 4096}, {"aa2", "Alpha two", 4097}, {"bb1", "Beta one", 4098}, {"bb2", "Beta two", 4099}};
    {
        KRawScanMgr first;
        ExpectTypes(first, rows);
        EXPECT_TRUE(IsLoaded(In("10-alpha.api")));
        EXPECT_TRUE(IsLoaded(In("20-beta.api")));
        // The link is covered by beta-target.so: the loader matches files, so opening the link
        // would show its target as loaded.
        for (const char* unloaded : {"30-no-export.api", "40-null-factory.api", "50-fail-initiate.api",
                                     "beta-target.so", "12-group-writable.api", "13-others-writable.api",
                                     "beta.txt"})
            EXPECT_FALSE(IsLoaded(In(unloaded))) << unloaded;
        if (foreign) {
            EXPECT_FALSE(IsLoaded(In("14-foreign.api")));
        }
        // The type that failed Initiate was released at once.
        EXPECT_EQ(LiveTypes(In("10-alpha.api")), 2);
        EXPECT_EQ(LiveTypes(In("20-beta.api")), 2);
        {
            // A second handle shares the registry and loads nothing again.
            KRawScanMgr second;
            ExpectTypes(second, rows);
            // Changed through one handle and read through the other, which works only if both see
            // the same record.
            second.SetTypeSelected(1, false);
            tagRawFileType info;
            ASSERT_TRUE(first.GetTypeInfo(1, &info));
            EXPECT_EQ(info.u32Selected, 0u);
        }
        // Closing the second handle must not release the types while the first still uses them.
        EXPECT_EQ(LiveTypes(In("10-alpha.api")), 2);
    }
    // The last handle released every type; the libraries that gave types stay loaded.
    EXPECT_EQ(LiveTypes(In("10-alpha.api")), 0);
    EXPECT_EQ(LiveTypes(In("20-beta.api")), 0);

    // Loading again gives the same ids.
    KRawScanMgr again;
    // Index 1 was deselected above and ExpectTypes wants it selected, so the selection does not
    // survive the last handle.
    ExpectTypes(again, rows);
}

// With two types the valid indexes are 0 and 1; the test asks just outside both ends, at -1 and 2.
TEST_F(RegistryFolder, RecordsAnswerOnlyForTheirIndexes)
{
    folder = testsupport::ScratchFolder("rawscanmgr-records");
    Place(Built("beta.api"), In("beta.api"), kOwnerOnly);
    KRawScanMgr::SetPluginFolderForTests(folder);
    KRawScanMgr registry;
    ASSERT_EQ(registry.GetTypeCount(), 2);
    tagRawFileType info;
    EXPECT_FALSE(registry.GetTypeInfo(-1, &info));
    EXPECT_FALSE(registry.GetTypeInfo(2, &info));
    EXPECT_FALSE(registry.GetTypeInfo(0, nullptr));
    registry.SetTypeSelected(2, false);      // ignored
    registry.SetFoundCount(-1, 9);           // ignored
    registry.SetFoundCount(1, 7);
    ASSERT_TRUE(registry.GetTypeInfo(1, &info));
    EXPECT_EQ(info.u32FoundCount, 7u);
    registry.ResetFoundCounts();
    ASSERT_TRUE(registry.GetTypeInfo(1, &info));
    EXPECT_EQ(info.u32FoundCount, 0u);
    // Neither the ignored calls nor the reset of the counts may touch the selection.
    ASSERT_TRUE(registry.GetTypeInfo(0, &info));
    EXPECT_EQ(info.u32Selected, 1u);
}

TEST_F(RegistryFolder, AnEmptyOrMissingFolderGivesNoTypes)
{
    // The first handle lives in its own scope, so it is gone before the folder changes and the
    // next handle has to look at the new path.
    KRawScanMgr::SetPluginFolderForTests(testsupport::ScratchFolder("rawscanmgr-empty"));
    {
        KRawScanMgr registry;
        EXPECT_EQ(registry.GetTypeCount(), 0);
    }
    KRawScanMgr::SetPluginFolderForTests(testsupport::ScratchFolder("rawscanmgr-empty") + "/missing");
    KRawScanMgr registry;
    EXPECT_EQ(registry.GetTypeCount(), 0);
}

#ifdef VARDAMO_QUILLET
TEST_F(RegistryFolder, TheBuiltPluginGivesItsFiftyThreeTypes)
{
    folder = testsupport::ScratchFolder("rawscanmgr-quillet");
    Place(VARDAMO_QUILLET, In("Quillet.api"), kOwnerOnly);
    KRawScanMgr::SetPluginFolderForTests(folder);
    KRawScanMgr registry;
    // The first and last records below pin the numbering: 4096 + 52 = 4148.
    ASSERT_EQ(registry.GetTypeCount(), 53);
    tagRawFileType info;
    ASSERT_TRUE(registry.GetTypeInfo(0, &info));
    EXPECT_EQ(info.strName, "Office WORD Document");
    EXPECT_EQ(info.strExtension, "doc");
    EXPECT_EQ(info.u32Id, 4096u);
    ASSERT_TRUE(registry.GetTypeInfo(52, &info));
    EXPECT_EQ(info.strName, "FireFox Bookmarks File");
    EXPECT_EQ(info.strExtension, "html");
    EXPECT_EQ(info.u32Id, 4148u);

    // A pass through the plug-in, as the raw reader drives it: nothing in zeros.
    std::vector<uint8_t> zeros(64 * 512, 0);
    tagRawScanBuffer buffer{0, zeros.data(), 64, 512, nullptr};
    KRawFileArray hits;
    for (int32_t i = 0; i < registry.GetTypeCount(); ++i) {
        ASSERT_TRUE(registry.GetTypeInfo(i, &info));
        info.pType->BeginScan();
        // One array serves all types, so it is emptied first and the count belongs to the current
        // type alone.
        hits.Clear();
        info.pType->ScanThisFileType(&buffer, &hits);
        // EXPECT rather than ASSERT, so that EndScan still follows BeginScan when a type reports a
        // hit.
        EXPECT_EQ(hits.GetCount(), 0) << info.strName;
        info.pType->EndScan();
    }
}
#endif

TEST(KRawFileArray, KeepsCopiesAndAnswersOnlyInRange)
{
    KRawFileArray hits;
    tagRawFileHit hit{100, 4096};
    hits.Add(&hit);
    hit.u64FirstSector = 200;   // the array holds its own copy
    hits.Add(&hit);
    // A null hit is ignored: the count stays at 2, with valid indexes 0 and 1.
    hits.Add(nullptr);
    ASSERT_EQ(hits.GetCount(), 2);
    tagRawFileHit out{};
    ASSERT_TRUE(hits.GetAt(0, &out));
    EXPECT_EQ(out.u64FirstSector, 100u);
    EXPECT_EQ(out.u64Size, 4096u);
    EXPECT_FALSE(hits.GetAt(2, &out));
    EXPECT_FALSE(hits.GetAt(-1, &out));
    EXPECT_FALSE(hits.GetAt(0, nullptr));
    hits.Clear();
    EXPECT_EQ(hits.GetCount(), 0);
}
