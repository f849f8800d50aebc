#include "app/session/filelistexport.h"

#include "app/controls/stringformat.h"
#include "kernel/base/iprogress.h"
#include "kernel/fs/knodetree.h"
#include "platform/files.h"
#include "platform/timeconv.h"

#include <cinttypes>
#include <utility>
#include <vector>

namespace {

// The listing goes to the file in pieces of about this size.
constexpr size_t kFlushSize = 1u << 20;
// The progress hears of the listing every this many entries, and a stop is noticed there.
constexpr uint64_t kReportEvery = 4096;
// A date column of a record without a modification time: as wide as a filled one.
constexpr size_t kDateWidth = 17;

// The progress of a listing, ended however the listing ends.
class CListingProgress {
public:
    CListingProgress(IProgress_Client* client, uint64_t entries) : m_pClient(client)
    {
        if (m_pClient != nullptr) {
            m_pClient->SetMaxValue(entries);
            m_pClient->BeginProgress();
        }
    }
    ~CListingProgress()
    {
        if (m_pClient != nullptr)
            m_pClient->EndProgress();
    }
    CListingProgress(const CListingProgress&) = delete;
    CListingProgress& operator=(const CListingProgress&) = delete;

    // One more entry listed; false once the client asks to stop.
    bool Listed()
    {
        if (m_pClient == nullptr || ++m_u64Listed % kReportEvery != 0)
            return true;
        m_pClient->SetValue(m_u64Listed);
        return !m_pClient->IsCanceled();
    }

private:
    IProgress_Client* m_pClient;
    uint64_t m_u64Listed = 0;
};

std::string NameOf(const tagTreeNode* node)
{
    return node->pRecord != nullptr && node->pRecord->pName != nullptr ? std::string(node->pRecord->pName)
                                                                       : std::string();
}

// One entry's line: date and time (or blanks), two blanks, the size or "<DIR>" right-aligned in 12, two blanks and
// the name.
std::string EntryLine(const tagFileNode& r)
{
    std::string date(kDateWidth, ' ');
    if ((r.u16FieldMask & kFieldModified) != 0 && r.u64Modified != 0) {
        const plat::CalendarTime t = plat::FileTimeToCalendar(r.u64Modified);
        date = FormatString("%.2d/%.2d/%.4d  %.2d:%.2d", t.month, t.day, t.year, t.hour, t.minute);
    }
    const std::string size = (r.u16Attributes & kAttrDirectory) != 0
                                 ? FormatString("%12s", "<DIR>")
                                 : FormatString("%12" PRId64, static_cast<int64_t>(r.u64Size));
    return date + "  " + size + "  " + (r.pName != nullptr ? r.pName : "") + "\r\n";
}

}  // namespace

ResultCode ExportFileList(const KNodeTree& tree, const tagTreeNode* node, const std::string& parentPath,
                          plat::OutFile& file, IProgress_Client* client)
{
    if (node == nullptr)
        return ResultCode::kSuccess;
    CListingProgress progress(client, tree.GetNodeCount());
    std::string out;
    const auto flush = [&](size_t atLeast) {
        if (out.empty() || out.size() < atLeast)
            return ResultCode::kSuccess;
        const ResultCode written = AsResultCode(file.Write(out.data(), out.size()));
        out.clear();
        return written;
    };

    // Folders in pre-order, each with its path.
    std::vector<std::pair<const tagTreeNode*, std::string>> pending;
    pending.emplace_back(node, parentPath.empty() ? NameOf(node) : parentPath + "\\" + NameOf(node));
    uint64_t budget = 2 * static_cast<uint64_t>(tree.GetNodeCount()) + 2;
    while (!pending.empty() && budget-- > 0) {
        auto [folder, path] = pending.back();
        pending.pop_back();
        out += "Directory of " + path + "\r\n\r\n";
        uint32_t files = 0;
        int64_t bytes = 0;
        std::vector<const tagTreeNode*> subfolders;
        for (const tagTreeNode* c = tree.GetFirstChild(folder); c != nullptr && budget-- > 0;
             c = tree.GetNextSibling(c)) {
            const tagFileNode* r = c->pRecord;
            if (r == nullptr)
                continue;
            if (!progress.Listed())
                return ResultCode::kCancelled;
            if ((r->u16Attributes & kAttrDirectory) != 0)
                subfolders.push_back(c);
            else
                ++files;
            // The byte sum counts a folder's size field too.
            bytes += static_cast<int64_t>(r->u64Size);
            out += EntryLine(*r);
        }
        out += FormatString("\t\t%d File(s) \t%" PRId64 " bytes\r\n\r\n", static_cast<int>(files), bytes);
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            pending.emplace_back(*it, path + "\\" + NameOf(*it));
        if (const ResultCode written = flush(kFlushSize); written != ResultCode::kSuccess)
            return written;
    }
    return flush(0);
}

uint32_t ExportFileListStep(IProgress_Client* client, void* job)
{
    auto* exportJob = static_cast<tagExportJob*>(job);
    exportJob->result = exportJob->pTree == nullptr
                            ? ResultCode::kSuccess
                            : ExportFileList(*exportJob->pTree, exportJob->pTree->GetRoot(), std::string(),
                                             *exportJob->pFile, client);
    return CodeNumber(exportJob->result);
}
