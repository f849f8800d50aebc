#include "plugin/office/kolecompoundfiletype.h"

#include <cstring>
#include <iterator>

#include "plugin/office/kcompoundfilereader.h"
#include "plugin/core/krawstreamreader.h"

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The entry names that tell the kinds apart.
enum Name : uint32_t {
    kWordDocument,
    kWorkbook,
    kBook,
    kPowerPointDocument,
    kPP40,
    kVisioDocument,
    kVisioInformation,
    kProps9,
    kCompObj,
    kContents,
    kSummaryInformation,
    kDocumentSummaryInformation,
};

constexpr const char* kNames[] = {
    "WordDocument", "Workbook",  "Book",     "PowerPoint Document",    "PP40", "VisioDocument", "VisioInformation",
    "Props9",       "\x01" "CompObj", "Contents", "\x05" "SummaryInformation", "\x05" "DocumentSummaryInformation",
};
static_assert(std::size(kNames) == kDocumentSummaryInformation + 1);

constexpr uint32_t Bit(Name name)
{
    return 1u << name;
}

// The rules in order; the first whose names are all there wins (alternatives: any one of them will do). Every
// rule also needs both summary streams.
struct Rule {
    uint32_t all;
    uint32_t any;
    int32_t code;
};

constexpr Rule kRules[] = {
    {Bit(kWordDocument), 0, KOleCompoundFileType::kWord},
    {0, Bit(kWorkbook) | Bit(kBook), KOleCompoundFileType::kExcel},
    {0, Bit(kPowerPointDocument) | Bit(kPP40), KOleCompoundFileType::kPowerPoint},
    {Bit(kVisioDocument) | Bit(kVisioInformation), 0, KOleCompoundFileType::kVisio},
    {Bit(kProps9) | Bit(kCompObj), 0, KOleCompoundFileType::kProject},
    {Bit(kContents) | Bit(kCompObj), 0, KOleCompoundFileType::kPublisher},
};

constexpr int64_t kLargestEstimate = 0x7FFFFFFF;

}  // namespace

KOleCompoundFileType& KOleCompoundFileType::Instance()
{
    static KOleCompoundFileType s_Scanner;
    return s_Scanner;
}

// The scanner has no name and no extension of its own: it is not one of the factory's types.
KOleCompoundFileType::KOleCompoundFileType() : KRawSharedScannerType({nullptr, nullptr, 0x7FFFFFFF}, 9, 1024)
{
    SetQuickPrefix(0, kSignature, 8);
}

bool KOleCompoundFileType::IsHeader(const tagRawSector& sector)
{
    return std::memcmp(sector.pData, kSignature, sizeof kSignature) == 0;
}

int32_t KOleCompoundFileType::Classify(const KCompoundFileReader& reader)
{
    uint32_t found = 0;
    for (uint32_t i = 0; i < std::size(kNames); ++i)
        if (reader.HasEntry(i))
            found |= 1u << i;
    const uint32_t summaries = Bit(kSummaryInformation) | Bit(kDocumentSummaryInformation);
    if ((found & summaries) != summaries)
        return kOther;
    for (const Rule& rule : kRules)
        if ((found & rule.all) == rule.all && (rule.any == 0 || (found & rule.any) != 0))
            return rule.code;
    return kOther;
}

bool KOleCompoundFileType::Walk(KRawStreamReader& reader, const tagRawSector& /*sector*/, int64_t& s64Size)
{
    // The reader holds the tables of one candidate (up to a few MiB for the largest); it lives only for it.
    KCompoundFileReader file(reader, kNames, std::size(kNames));
    const int64_t estimate = file.GetSizeEstimate();
    if (!file.IsHeaderValid() || estimate > kLargestEstimate)
        return false;
    m_nCode = Classify(file);
    s64Size = estimate;
    return true;
}
