// Why attached disks are missing from the device list, in words for the device page: the disks this account may
// not read, each with the advice that works for its owner, group and mode, and the items of VARDAMO_DISKS that
// cannot serve as a disk, each with what is wrong with it. Empty when nothing was left out.
#pragma once

#include <string>
#include <vector>

// The notice for the disks left out now (the device table's).
std::string DeviceAccessNotice();

// The notice for these unreadable paths and these problems of VARDAMO_DISKS, for the account named.
std::string DeviceAccessNotice(const std::vector<std::string>& unreadable, const std::vector<std::string>& problems,
                               const std::string& account);
