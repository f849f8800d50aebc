/*
 * Decides whether a target may go to the desktop and starts xdg-open for it. OpenOrReport asks the
 * opener in use and turns a refusal into a message box.
 */
#include "app/controls/urlopener.h"

#include "app/controls/processstarter.h"
#include "app/controls/messageboxids.h"
#include "app/controls/seam.h"
#include "app/controls/stringformat.h"

#include <QFileInfo>
#include <QString>

namespace {

// "scheme:" with a scheme of letters, digits, '+', '-' and '.', as URLs have; a path has none.
bool HasScheme(const std::string& target)
{
    // At least two characters must stand before the colon, so "C:" is no scheme, while "mailto:"
    // (colon at 6) is one.
    size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' ||
                                                                             c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}


}  // namespace

bool CDesktopUrlOpener::Open(const std::string& target)
{
    // xdg-open would read a leading '-' as an option instead of a target.
    if (target.empty() || target[0] == '-')
        return false;
    // isFile is false for a folder too, so a folder's path is refused like a missing file.
    if (!HasScheme(target) && !QFileInfo(QString::fromStdString(target)).isFile())
        return false;
    return ProcessStarter().StartDetached("xdg-open", {target}, std::string());
}

IUrlOpener& UrlOpener()
{
    return CSeam<IUrlOpener, CDesktopUrlOpener>::Get();
}

bool OpenOrReport(QWidget* owner, const std::string& target, uint32_t messageId)
{
    if (UrlOpener().Open(target))
        return true;
    // The target is an argument and not part of the format, so a "%20" in it is shown as it
    // stands.
    ShowMessageBox(owner, FormatStringId(messageId, target.c_str()), std::string(), MB_ICONEXCLAMATION);
    return false;
}

void SetUrlOpener(IUrlOpener* opener)
{
    CSeam<IUrlOpener, CDesktopUrlOpener>::Replace(opener);
}
