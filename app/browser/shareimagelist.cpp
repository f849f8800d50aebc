/*
 * Maps file names and folders to indexes in one growing icon list, and hands the icons out by
 * index. The free functions at the end choose an index from a tree node, an extension or a folder
 * state and go through the shared list. An extension seen for the first time is resolved through
 * the MIME database and the desktop theme, and the result is kept. Icons are only ever appended,
 * so an index given out earlier keeps naming the same icon.
 */
#include "app/browser/shareimagelist.h"

#include "kernel/fs/knodetree.h"

#include <QFileIconProvider>
#include <QMimeDatabase>

#include <unordered_map>
#include <vector>

namespace {

// These three must match the order in which the CSmallIconList constructor pushes its first icons.
constexpr int kPlainFile = 0;
constexpr int kClosedFolder = 1;
constexpr int kOpenFolder = 2;

std::string LowerExtension(std::string_view name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::string();
    // Only the part after the last dot counts: "a.TAR.GZ" gives "gz", and "name." gives an empty
    // extension just like a name without a dot.
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

}  // namespace

struct CSmallIconList::tagData {
    QFileIconProvider provider;
    QMimeDatabase mimeTypes;
    std::vector<QIcon> icons;
    std::unordered_map<std::string, int> byExtension;
};

CSmallIconList::CSmallIconList() : m_pData(new tagData)
{
    m_pData->icons.push_back(m_pData->provider.icon(QAbstractFileIconProvider::File));
    QIcon folder = m_pData->provider.icon(QAbstractFileIconProvider::Folder);
    m_pData->icons.push_back(folder);
    // A theme without an open folder lends the closed one, so index 2 is filled in either case and
    // later icons start at 3.
    m_pData->icons.push_back(QIcon::fromTheme(QStringLiteral("folder-open"), folder));
}

CSmallIconList::~CSmallIconList()
{
    delete m_pData;
}

QIcon CSmallIconList::Icon(int index) const
{
    if (index < 0 || index >= Count())
        index = kPlainFile;
    return m_pData->icons[static_cast<size_t>(index)];
}

int CSmallIconList::Count() const
{
    return static_cast<int>(m_pData->icons.size());
}

int CSmallIconList::IndexForFileName(std::string_view name)
{
    std::string extension = LowerExtension(name);
    if (extension.empty())
        return kPlainFile;
    auto found = m_pData->byExtension.find(extension);
    if (found != m_pData->byExtension.end())
        return found->second;
    // The type by the name's extension only; the desktop theme's icon of that type, else the plain file icon.
    QMimeType type = m_pData->mimeTypes.mimeTypeForFile(QStringLiteral("abc.") + QString::fromStdString(extension),
                                                         QMimeDatabase::MatchExtension);
    // The specific type's icon comes first, then the icon of its broader family; both may be
    // missing.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    int index = kPlainFile;
    if (!icon.isNull()) {
        index = Count();
        m_pData->icons.push_back(icon);
    }
    // Index 0 is remembered too, so an extension without an icon is not looked up again.
    m_pData->byExtension.emplace(std::move(extension), index);
    return index;
}

int CSmallIconList::IndexForFolder(bool open)
{
    return open ? kOpenFolder : kClosedFolder;
}

CSmallIconList& CShareImageList::GetImageList()
{
    static CSmallIconList list;
    return list;
}

int GetFileIconIndex(const tagTreeNode* node)
{
    if (node == nullptr || node->pRecord == nullptr || node->pRecord->u16FieldMask == 0)
        return 0;
    const tagFileNode* record = node->pRecord;
    if (IsFolderRecord(record))
        return GetFolderIconIndex(false);
    if ((record->u16FieldMask & kFieldName) == 0 || record->pName == nullptr)
        return 0;
    return CShareImageList::GetImageList().IndexForFileName(record->pName);
}

int GetExtensionIconIndex(std::string_view extension)
{
    // The made-up stem supplies the dot that LowerExtension looks for; an empty extension ends as
    // the plain file.
    return CShareImageList::GetImageList().IndexForFileName("abc." + std::string(extension));
}

int GetFolderIconIndex(bool open)
{
    return CShareImageList::GetImageList().IndexForFolder(open);
}
