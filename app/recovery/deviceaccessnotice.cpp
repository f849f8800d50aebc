#include "app/recovery/deviceaccessnotice.h"

#include "app/controls/stringformat.h"
#include "platform/devicetable.h"
#include "resources/stringids.h"

#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// "brw-rw----": the type and the nine permission bits, as ls shows them.
std::string ModeText(mode_t mode)
{
    std::string text = S_ISBLK(mode) ? "b" : S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : "-";
    const char letters[] = "rwx";
    for (int bit = 8; bit >= 0; --bit)
        text += (mode & (1u << bit)) != 0 ? letters[(8 - bit) % 3] : '-';
    return text;
}

// One line for a path this account may not read: what may read it, and what to do.
std::string AdviceFor(const std::string& path, const std::string& account)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return FormatStringId(kTextAccessUnknown, path.c_str());
    const QFileInfo info(QString::fromStdString(path));
    const std::string owner = info.owner().isEmpty() ? std::to_string(st.st_uid) : info.owner().toStdString();
    const std::string group = info.group().isEmpty() ? std::to_string(st.st_gid) : info.group().toStdString();
    const std::string mode = ModeText(st.st_mode);
    // Joining the group helps only where the group may read, and the group is not root's own.
    if ((st.st_mode & S_IRGRP) != 0 && st.st_gid != 0)
        return FormatStringId(kTextAccessJoinGroup, path.c_str(), mode.c_str(), owner.c_str(), group.c_str(),
                              group.c_str(), account.c_str(), group.c_str());
    return FormatStringId(kTextAccessOwnerOnly, path.c_str(), mode.c_str(), owner.c_str(), group.c_str(),
                          owner.c_str());
}

}  // namespace

std::string DeviceAccessNotice(const std::vector<std::string>& unreadable, const std::vector<std::string>& problems,
                               const std::string& account)
{
    std::string notice;
    if (!unreadable.empty()) {
        std::string lines;
        for (const std::string& path : unreadable)
            lines += "\n" + AdviceFor(path, account);
        notice = FormatStringId(kTextNoDiskAccess, lines.c_str());
    }
    if (!problems.empty()) {
        std::string lines;
        for (const std::string& problem : problems)
            lines += "\n" + problem;
        notice += (notice.empty() ? "" : "\n") + FormatStringId(kTextBadDiskItems, lines.c_str());
    }
    return notice;
}

std::string DeviceAccessNotice()
{
    const char* user = std::getenv("USER");
    const std::string account = user != nullptr && user[0] != '\0' ? user : "$USER";
    return DeviceAccessNotice(plat::UnreadableDevices(), plat::DeviceTableProblems(), account);
}
