// Links a reader's flat node table into a KNodeTree: folders under their parents by id, files into their folders,
// orphans into made-up folders ("$Dir00001", ...) under "Lost Files" (node 1), cycles cut, empty folders removed.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/base/iprogress.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/knodetree.h"

class KBuildFileTreeBase {
public:
    virtual ~KBuildFileTreeBase() = default;

protected:
    // 0 when the tree was built (also after a cancel or when memory ran out while attaching files: the tree then
    // holds what was linked); 87 when the table is empty or its node 1 is not the folder "Lost Files" (id 1 in the
    // root); 8 when memory runs out before files are attached (the tree then holds only its root). The table gains
    // the records of the made-up folders. Progress: stage 4, maximum the record count.
    static uint32_t BuildTable(KFileNode& table, KNodeTree* pTree, IProgress_Server* pProgress);
};

// One builder for the three readers' tables; the record type only has to start with a tagFileNode.
template <class TRecord, class TTable>
class KBuildFileTree : public KBuildFileTreeBase {
    static_assert(std::is_base_of_v<tagFileNode, TRecord>, "a node record starts with a tagFileNode");
    static_assert(std::is_base_of_v<KFileNode, TTable>, "a node table is a KFileNode");

public:
    uint32_t Build(TTable& table, KNodeTree* pTree, IProgress_Server* pProgress)
    {
        return BuildTable(table, pTree, pProgress);
    }
};
