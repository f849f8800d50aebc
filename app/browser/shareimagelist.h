// The small icons of files and folders as the desktop shows them, in one process-wide list that the file list and
// the file-type tree index into. Icons are chosen by name and attributes alone: no file is ever read or looked up
// for them.
#pragma once

#include <QIcon>

#include <string>
#include <string_view>

struct tagTreeNode;

class CSmallIconList;

class CShareImageList {
public:
    virtual ~CShareImageList() = default;
    // The process-wide list (made on first use, after the application object exists).
    static CSmallIconList& GetImageList();
};

class CSmallIconList {
public:
    CSmallIconList();
    ~CSmallIconList();
    CSmallIconList(const CSmallIconList&) = delete;
    CSmallIconList& operator=(const CSmallIconList&) = delete;

    // The icon of an index; index 0 (a plain file) for an index the list does not hold.
    QIcon Icon(int index) const;
    int Count() const;

    // Index of the icon of a file named so (by its extension, compared without case).
    int IndexForFileName(std::string_view name);
    int IndexForFolder(bool open);

private:
    struct tagData;
    tagData* m_pData;
};

// 0 for a null node or a record whose field mask is 0; a folder record (attribute 0x10 under field-mask bit 0x04)
// gets the closed-folder icon; any other the icon of its name.
int GetFileIconIndex(const tagTreeNode* node);
// The icon of a file named "abc.<extension>".
int GetExtensionIconIndex(std::string_view extension);
int GetFolderIconIndex(bool open);
