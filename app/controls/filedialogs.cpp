/*
 * Asks the user for paths with Qt's standard dialogs, behind an interface that can be swapped.
 * FileDialogs() hands out the object that CSeam holds at that moment, and SetFileDialogs changes
 * it. Strings cross the interface as UTF-8, and the null QString of a cancelled dialog becomes the
 * empty string.
 */
#include "app/controls/filedialogs.h"

#include "app/controls/seam.h"

#include <QFileDialog>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

class CQtFileDialogs : public IFileDialogs {
public:
    std::string ChooseFolder(QWidget* owner, const std::string& caption, const std::string& startFolder) override
    {
        return QFileDialog::getExistingDirectory(owner, Q(caption), Q(startFolder)).toStdString();
    }
    std::string ChooseOpenFile(QWidget* owner, const std::string& caption, const std::string& startFolder,
                               const std::string& filter) override
    {
        return QFileDialog::getOpenFileName(owner, Q(caption), Q(startFolder), Q(filter)).toStdString();
    }
    std::string ChooseSaveFile(QWidget* owner, const std::string& caption, const std::string& startPath,
                               const std::string& filter) override
    {
        // Never replaces a file silently: the dialog asks first.
        return QFileDialog::getSaveFileName(owner, Q(caption), Q(startPath), Q(filter)).toStdString();
    }
    std::string ChooseNewFile(QWidget* owner, const std::string& caption, const std::string& startPath,
                              const std::string& filter) override
    {
        // The null stands in the place of the chosen filter, which is not reported, so that the
        // option after it can be given. With that option the name of an existing file can come
        // back without a question.
        return QFileDialog::getSaveFileName(owner, Q(caption), Q(startPath), Q(filter), nullptr,
                                            QFileDialog::DontConfirmOverwrite)
            .toStdString();
    }
};


}  // namespace

IFileDialogs& FileDialogs()
{
    return CSeam<IFileDialogs, CQtFileDialogs>::Get();
}

void SetFileDialogs(IFileDialogs* dialogs)
{
    CSeam<IFileDialogs, CQtFileDialogs>::Replace(dialogs);
}
