// A small plug-in for the registry tests, built several ways (TEST_PLUGIN_KIND):
//   1 "Alpha": three types, the middle one fails Initiate     2 "Beta": two types
//   3 no factory export                                       4 a factory export that returns null
//   5 every type fails Initiate
//   6 "Signature": four types that find a known signature at the start of a sector, for deep scans:
//     "VDMOSIG1" (sig) and "VDMOSLH1" (extension "s/h") report the u32 length at offset 8; "VDMOOPN1" (opn)
//     reports size 0 and answers QueryInfo with the limits 4096 to 262144 bytes; "VDMOUNS1" (uns) reports
//     size 0 and has no limits (QueryInfo returns 0 and writes nothing); "VDMOFLD1" (fld) is a detector gone
//     wrong that reports 100,000 hits of 512 bytes at its header's sector; "VDMOTXT1" (txt) reports the u32 length
//     at offset 8 and answers QueryInfo id 1 as a type that finds text; "VDMOEND1" (end) is a type that reports a
//     file where it ends: the file starts the u32 at offset 8 of sectors before its header's sector and ends with
//     that sector; "VDMOGSS1" (gss) reports the u32 length at offset 8 as a size it guessed. Every type answers
//     QueryInfo id 2: the hits of its last scan call had their ends confirmed, but those of gss. "VDMOTXT" (any)
//     reports the u32 length at offset 8 of every sector that begins so (those of txt too) and answers QueryInfo
//     id 1 as a type that finds any run of text.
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
    const char* magic = nullptr;   // 8 bytes at the start of a sector
    bool lengthField = false;      // the size is the u32 at offset 8; else the type reports size 0
    bool limits = false;           // QueryInfo answers id 0 with kMinSize and kMaxSize
    int repeats = 1;               // hits reported per header
    bool text = false;             // QueryInfo answers id 1 with kRawContentText
    bool atEnd = false;            // the header ends the file, which starts the u32 at offset 8 of sectors before
    bool guessed = false;          // QueryInfo id 2 says the sizes were guessed
    bool anyText = false;          // QueryInfo id 1 adds kRawContentAnyText; the magic is its first 7 bytes
};

constexpr uint64_t kMinSize = 4096;
constexpr uint64_t kMaxSize = 262144;

#if TEST_PLUGIN_KIND == 1
const TypeRow kRows[] = {{"Alpha one", "aa1", true}, {"Alpha fails", "aaf", false}, {"Alpha two", "aa2", true}};
#elif TEST_PLUGIN_KIND == 2
const TypeRow kRows[] = {{"Beta one", "bb1", true}, {"Beta two", "bb2", true}};
#elif TEST_PLUGIN_KIND == 6
const TypeRow kRows[] = {{"Signature file", "sig", true, "VDMOSIG1", true, false},
                         {"Open-ended file", "opn", true, "VDMOOPN1", false, true},
                         {"Unsized file", "uns", true, "VDMOUNS1", false, false},
                         {"Slashed file", "s/h", true, "VDMOSLH1", true, false},
                         {"Flood file", "fld", true, "VDMOFLD1", false, false, 100000},
                         {"Text file", "txt", true, "VDMOTXT1", true, false, 1, true},
                         {"Ending file", "end", true, "VDMOEND1", true, false, 1, false, true},
                         {"Guessed file", "gss", true, "VDMOGSS1", true, false, 1, false, false, true},
                         {"Any text", "any", true, "VDMOTXT", true, false, 1, true, false, false, true}};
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
    void ScanThisFileType(const tagRawScanBuffer* pScan, IRawFileArray* pHits) override
    {
        m_nLastHits = 0;
        if (m_Row.magic == nullptr || pScan == nullptr || pScan->pData == nullptr || pScan->nBytesPerSector < 12)
            return;
        for (int32_t i = 0; i < pScan->nSectorCount; ++i) {
            const uint8_t* sector = pScan->pData + static_cast<int64_t>(i) * pScan->nBytesPerSector;
            if (std::memcmp(sector, m_Row.magic, m_Row.anyText ? 7 : 8) != 0)
                continue;
            tagRawFileHit hit{pScan->u64FirstSector + static_cast<uint64_t>(i), 0};
            if (m_Row.lengthField)
                hit.u64Size = uint64_t{sector[8]} | uint64_t{sector[9]} << 8 | uint64_t{sector[10]} << 16 |
                              uint64_t{sector[11]} << 24;
            if (m_Row.repeats > 1)
                hit.u64Size = 512;
            if (m_Row.atEnd) {
                if (hit.u64Size > hit.u64FirstSector)
                    continue;
                hit.u64FirstSector -= hit.u64Size;
                hit.u64Size = (hit.u64Size + 1) * static_cast<uint64_t>(pScan->nBytesPerSector);
            }
            for (int k = 0; k < m_Row.repeats; ++k)
                pHits->Add(&hit);
            m_nLastHits += m_Row.repeats;
        }
    }
    void SetMaxFileSize(uint64_t) override {}
    int32_t ReservedA(uint32_t) override { return 0; }
    void Release() override { delete this; }
    int32_t ReservedB(uint32_t) override { return 0; }
    // Without limits, the common body: 0, and nothing written (but for a text type's answer to id 1).
    uint32_t QueryInfo(int32_t id, void* out, int32_t size) override
    {
        if (m_Row.text && id == kRawInfoContent && out != nullptr && size == static_cast<int32_t>(sizeof(uint32_t))) {
            const uint32_t content = kRawContentText | (m_Row.anyText ? kRawContentAnyText : 0u);
            std::memcpy(out, &content, sizeof content);
        }
        if (id == kRawInfoHitEnds && out != nullptr && size >= 0) {
            std::memset(out, m_Row.guessed ? 0 : 1, static_cast<size_t>(size < m_nLastHits ? size : m_nLastHits));
            return 0;
        }
        if (!m_Row.limits)
            return 0;
        if (id != 0 || out == nullptr || size != static_cast<int32_t>(sizeof(tagRawSizeLimits)))
            return 1627;
        const tagRawSizeLimits limits{kMinSize, kMaxSize};
        std::memcpy(out, &limits, sizeof limits);
        return 0;
    }

private:
    static void Copy(const char* text, char* p, int32_t n)
    {
        if (p != nullptr && n > 0)
            std::strncpy(p, text, static_cast<size_t>(n - 1));
    }
    const TypeRow& m_Row;
    int32_t m_nLastHits = 0;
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

[[maybe_unused]] KTestFactory g_Factory;  // the null-factory kind never hands it out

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
