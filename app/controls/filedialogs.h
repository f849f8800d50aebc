// File and folder choice dialogs. Tests replace them with scripted answers.
#pragma once

#include <string>

class QWidget;

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Each returns the chosen path, or "" when the user cancelled.
    virtual std::string ChooseFolder(QWidget* owner, const std::string& caption, const std::string& startFolder) = 0;
    virtual std::string ChooseOpenFile(QWidget* owner, const std::string& caption, const std::string& startFolder,
                                       const std::string& filter) = 0;
    virtual std::string ChooseSaveFile(QWidget* owner, const std::string& caption, const std::string& startPath,
                                       const std::string& filter) = 0;
    // A name for a new file, for a caller that never writes over a file: the dialog does not ask about an existing
    // one, the caller decides. By default the same as ChooseSaveFile.
    virtual std::string ChooseNewFile(QWidget* owner, const std::string& caption, const std::string& startPath,
                                      const std::string& filter)
    {
        return ChooseSaveFile(owner, caption, startPath, filter);
    }
};

// The one in use: Qt's dialogs unless a test has set another.
IFileDialogs& FileDialogs();
// Tests: null restores Qt's. The caller keeps ownership.
void SetFileDialogs(IFileDialogs* dialogs);
