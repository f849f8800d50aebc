// What the file-listing commands share: a volume's own file system read into a tree, the listing lines, and
// finding a listed file by its id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/knodetree.h"
#include "volumearg.h"

namespace harness {

// A reader over one volume, with its node table linked into a tree.
class FsListing {
public:
    FsListing() = default;
    FsListing(const FsListing&) = delete;
    FsListing& operator=(const FsListing&) = delete;

    // Reads the volume's own file system (FAT12, FAT16, FAT32 or NTFS, from its boot sector): LoadFileSystem(-1)
    // and BuildFileTree. False, with a message, when there is none or it cannot be read.
    bool OpenOwn(VolumeArg& volume, std::string& error);
    // A reader of that kind, attached to the volume, not loaded yet (for scans); it becomes the listing's reader.
    IFileSystem* CreateReader(VolumeArg& volume, uint32_t u32Kind, std::string& error);
    // Links the reader's node table into the tree (after LoadFileSystem).
    bool BuildTree(std::string& error);

    IFileSystem* Reader() const { return m_pReader; }
    // Makes one of the readers this listing created the one that BuildTree links and Print shows.
    void SetReader(IFileSystem* pReader) { m_pReader = pReader; }
    KNodeTree& Tree() { return m_Tree; }

    // Prints one line per node below the root, depth first in the tree's child order: id, parent id, state
    // ("live" or "deleted"), attributes (hex), size, creation and modification time (ISO 8601 UTC, empty when
    // unknown) and the path from the root joined with "/". Tabs, line breaks and backslashes inside names are
    // written as \t, \n, \r and \\. False when standard output cannot be written.
    bool Print() const;

    // The listed node with this record id: the first file with it in listing order, else the first folder with
    // it; null when none. (On FAT a deleted and a live entry can share an id.)
    const tagFileNode* FindRecord(uint32_t u32Id) const;

private:
    KFileSystemMgr m_Readers;
    IFileSystem* m_pReader = nullptr;
    KNodeTree m_Tree;
};

// Tabs, line breaks and backslashes as \t, \n, \r and \\ (names and labels in the harness's output).
std::string EscapeText(const char* text);

// Parses a record id argument.
bool ParseRecordId(const std::string& text, uint32_t& id);

// What the commands on one listed file share: "VOLUME ID" and then nExtra more arguments. Opens the volume's own
// file system and finds the record; false, with a message (the usage when the arguments do not fit), otherwise.
// The extra arguments start at args[nExtraAt].
bool OpenListedFile(const std::vector<std::string>& args, const char* command, const char* extraUsage,
                    size_t nExtra, VolumeArg& volume, FsListing& listing, const tagFileNode*& record,
                    size_t& nExtraAt, std::string& error);

}  // namespace harness
