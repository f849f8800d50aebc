/*
 * Turns one scan pass into a text report by way of the type registry. The requested extensions are
 * checked first, then the choice is written to the registry, the pass fills the reader's node
 * table, and that table is walked to print hits and count them per type. The local type list keeps
 * its own copy of the selection, because the registry is set back to all types before the report
 * is written. Both failure returns come before anything is appended to the text.
 */
#include "deepscanreport.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "kernel/fs/raw/krawfilesystem.h"
#include "kernel/fs/kscanpass.h"

namespace harness {

bool DeepScanReport(IVolumeIO* pVolume, const std::vector<std::string>& extensions, std::string& text,
                    std::string& notes, std::string& error)
{
    KRawFileSystem reader;
    KRawScanMgr registry;
    const int32_t count = registry.GetTypeCount();
    // A negative count is clamped to 0, since cast to size_t it would ask for an enormous vector.
    std::vector<tagRawFileType> types(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        registry.GetTypeInfo(i, &types[static_cast<size_t>(i)]);
    // Checked before any selection changes, so an unknown extension leaves the registry as it was.
    for (const std::string& extension : extensions) {
        if (std::none_of(types.begin(), types.end(),
                         [&](const tagRawFileType& t) { return t.strExtension == extension; })) {
            error = "no file type has the extension \"" + extension + "\" (" + std::to_string(count) +
                    " types registered)";
            return false;
        }
    }
    std::map<uint32_t, size_t> byId;
    for (size_t i = 0; i < types.size(); ++i) {
        const bool selected = extensions.empty() ||
                              std::find(extensions.begin(), extensions.end(), types[i].strExtension) !=
                                  extensions.end();
        registry.SetTypeSelected(static_cast<int32_t>(i), selected);
        types[i].u32Selected = selected ? 1 : 0;
        byId[types[i].u32Id] = i;
    }

    IFileSystem* readers[] = {&reader};
    KScanPass pass;
    const uint32_t code = pass.Run(pVolume, readers);
    // The registry outlives this scan in the process: every type takes part in the next one again.
    for (size_t i = 0; i < types.size(); ++i)
        registry.SetTypeSelected(static_cast<int32_t>(i), true);
    // Code 1223 is accepted like 0: the hits in the table by then are still listed.
    if (code != 0 && code != 1223) {
        error = "the scan pass cannot start: code " + std::to_string(code);
        return false;
    }
    if (pass.GetReadErrorSectors() != 0)
        notes += "read errors: " + std::to_string(pass.GetReadErrorSectors()) + " sectors in " +
                 std::to_string(pass.GetReadErrorChunks()) + " chunks\n";

    std::vector<uint32_t> found(types.size(), 0);
    char line[64];
    KRawFileNode& table = reader.GetNodeTable();
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const tagRawFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (r->u32Id < KRawFileSystem::kFirstFileId)
            continue;
        // A hit's parent id is the id of its file type, which leads back to the type's index.
        auto type = byId.find(r->u32ParentId);
        if (type == byId.end())
            continue;
        ++found[type->second];
        // Two 20-digit numbers, three tabs and the terminator need 44 bytes, so 64 cannot
        // truncate.
        std::snprintf(line, sizeof line, "\t%" PRIu64 "\t%" PRIu64 "\t", r->u64Created, r->u64Size);
        text += types[type->second].strExtension + line + r->pName + "\n";
    }
    // A selected type without hits still gets its line, with count 0.
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].u32Selected != 0)
            text += types[i].strExtension + "\t" + std::to_string(found[i]) + "\t" + types[i].strName + "\n";
    return true;
}

}  // namespace harness
