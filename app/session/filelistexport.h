// The export of the found-files list, without a widget: a directory-style text file of a tree. Each folder's
// listing ("Directory of R\S", its entries, its totals) comes after its parent's whole listing and before its next
// sibling's, depth first; lines end in CR LF.
#pragma once

#include "platform/win32error.h"

#include <cstdint>
#include <string>

namespace plat {
class OutFile;
}
class IProgress_Client;
class KNodeTree;
struct tagTreeNode;

// Writes the listing of the tree from the node down into the open file; the node's path is its name below
// parentPath (its name alone when parentPath is empty). kSuccess, the code of the write that failed, or kCancelled
// when the client's IsCanceled stopped it. The client (may be null) counts the entries listed; its progress is
// ended however the listing ends.
ResultCode ExportFileList(const KNodeTree& tree, const tagTreeNode* node, const std::string& parentPath,
                          plat::OutFile& file, IProgress_Client* client = nullptr);

// The export of a whole tree as a progress job: the job's parameter.
struct tagExportJob {
    const KNodeTree* pTree;   // null: nothing is listed
    plat::OutFile* pFile;     // the open list file
    ResultCode result;        // what ExportFileList returned
};
uint32_t ExportFileListStep(IProgress_Client* client, void* job);
