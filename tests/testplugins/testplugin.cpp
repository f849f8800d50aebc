// A small plug-in for the registry tests, built several ways (TEST_PLUGIN_KIND):
//   1 "Alpha": three types, the middle one fails Initiate     2 "Beta": two types
//   3 no factory export                                       4 a factory export that returns null
//   5 every type fails Initiate
// Each build also exports TestPluginLiveTypes(), the number of its type objects alive.
#include <cstring>
#include <new>

#include "contract/rawcontract.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_nLiveTypes = 0;

struct TypeRow {
    const char* name;
    const char* ext;
    bool initiates;
};

#if TEST_PLUGIN_KIND == 1
const TypeRow kRows[] = {{"Alpha one", "aa1", true}, {"Alpha fails", "aaf", false}, {"Alpha two", "aa2", true}};
#elif TEST_PLUGIN_KIND == 2
const TypeRow kRows[] = {{"Beta one", "bb1", true}, {"Beta two", "bb2", true}};
#else
const TypeRow kRows[] = {{"Gamma one", "gg1", false}, {"Gamma two", "gg2", false}};
#endif

class KTestType : public IRawFileType {
public:
    explicit KTestType(const TypeRow& row) : m_Row(row) { ++g_nLiveTypes; }
    ~KTestType() override { --g_nLiveTypes; }
    int32_t Initiate() override { return m_Row.initiates ? 1 : 0; }
    void GetName(char* p, int32_t n) override { Copy(m_Row.name, p, n); }
    void GetExtension(char* p, int32_t n) override { Copy(m_Row.ext, p, n); }
    int32_t BeginScan() override { return Initiate(); }
    int32_t EndScan() override { return Initiate(); }
    void ScanThisFileType(const tagRawScanBuffer*, IRawFileArray*) override {}
    void SetMaxFileSize(uint64_t) override {}
    int32_t ReservedA(uint32_t) override { return 0; }
    void Release() override { delete this; }
    int32_t ReservedB(uint32_t) override { return 0; }
    uint32_t QueryInfo(int32_t, void*, int32_t) override { return 0; }

private:
    static void Copy(const char* text, char* p, int32_t n)
    {
        if (p != nullptr && n > 0)
            std::strncpy(p, text, static_cast<size_t>(n - 1));
    }
    const TypeRow& m_Row;
};

class KTestFactory : public IRawFileTypeFactory {
public:
    int32_t GetCount() override { return static_cast<int32_t>(sizeof kRows / sizeof kRows[0]); }
    IRawFileType* GetAt(int32_t i) override
    {
        if (i < 0 || i >= GetCount())
            return nullptr;
        return new (std::nothrow) KTestType(kRows[i]);
    }
};

KTestFactory g_Factory;

}  // namespace

TEST_EXPORT int TestPluginLiveTypes()
{
    return g_nLiveTypes;
}

#if TEST_PLUGIN_KIND == 4
TEST_EXPORT IRawFileTypeFactory* GetRawFileTypeFactory()
{
    return nullptr;
}
#elif TEST_PLUGIN_KIND != 3
TEST_EXPORT IRawFileTypeFactory* GetRawFileTypeFactory()
{
    return &g_Factory;
}
#endif
