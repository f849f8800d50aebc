// A folder made new for the copies of found files that live only while they are shown (the quick previewer's, the
// audio and video view's): a unique name under a base folder, private to the user (mode 0700), so no one else can
// plant or read a file in it. The destructor deletes it with everything in it.
#pragma once

#include <string>
#include <string_view>

class CPreviewCopyFolder {
public:
    // A new folder "<base>/vardamo-preview-XXXXXX"; IsValid() says whether it could be made.
    explicit CPreviewCopyFolder(const std::string& base);
    ~CPreviewCopyFolder();
    CPreviewCopyFolder(const CPreviewCopyFolder&) = delete;
    CPreviewCopyFolder& operator=(const CPreviewCopyFolder&) = delete;

    // A new folder in the system's temporary folder.
    static std::string SystemTempFolder();

    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    // Where a copy of a file of this name goes: the name made safe as one path part. Nothing is created.
    std::string PathFor(std::string_view name) const;
    // Deletes the folder with everything in it now (links are removed, never followed).
    void Remove();

private:
    std::string m_path;
};
