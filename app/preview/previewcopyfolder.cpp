/*
 * Creates a uniquely named folder and deletes it again on Remove or destruction. An empty m_path
 * means there is no folder.
 */
#include "app/preview/previewcopyfolder.h"

#include "kernel/fs/krawsupport.h"

#include <QDir>

#include <filesystem>
#include <vector>

#include <cstdlib>

CPreviewCopyFolder::CPreviewCopyFolder(const std::string& base)
{
    if (base.empty())
        return;
    std::string pattern = base + "/vardamo-preview-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr)
        m_path = name.data();
}

CPreviewCopyFolder::~CPreviewCopyFolder()
{
    Remove();
}

std::string CPreviewCopyFolder::SystemTempFolder()
{
    return QDir::tempPath().toStdString();
}

std::string CPreviewCopyFolder::PathFor(std::string_view name) const
{
    return KRawSupport::JoinOutputPath(m_path, name);
}

void CPreviewCopyFolder::Remove()
{
    if (m_path.empty())
        return;
    // With an error code remove_all reports failures without throwing, which matters in the
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
    m_path.clear();
}
