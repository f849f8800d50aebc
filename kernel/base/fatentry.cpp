/*
 * Filters raw 32-byte records by cheap consistency checks. The attribute byte picks the branch:
 * exactly 0x0F is a long-name entry, anything else a short one, whose name goes through
 * IsValid83Name. Both branches end in the same test against uniform fill.
 */
#include "kernel/base/fatentry.h"

#include "kernel/base/fatlayout.h"
#include "kernel/base/lereader.h"

using namespace fat::dir_entry;

bool IsValid83Name(const uint8_t* name)
{
    if (name == nullptr)
        return false;
    for (uint32_t i = 0; i < kNameLength; ++i) {
        uint8_t c = name[i];
        if (c < 26 || c == 0xFF || IsForbiddenNameByte(c))
            return false;
    }
    return true;
}

bool IsFatDirEntryPlausible(const uint8_t* entry, uint32_t clusterLimit)
{
    if (entry == nullptr)
        return false;
    LeReader e(entry, kSize);
    uint8_t attributes = e.U8(kAttributes);
    if (attributes != kAttrLongName) {
        // High word 0x0001 and low word 0x0002 give cluster 0x10002.
        uint32_t cluster = (uint32_t{e.U16(kClusterHigh)} << 16) | e.U16(kClusterLow);
        if (clusterLimit != 0 && cluster >= clusterLimit)
            return false;
        if (cluster < 2 && e.U32(kFileSize) != 0)
            return false;
        if (!IsValid83Name(entry + kName) || (attributes & kAttrReserved) != 0)
            return false;
        // Offset 16 is the creation date of the published layout.
        bool dated = e.U16(kWriteTime) != 0 || e.U16(kWriteDate) != 0 || e.U16(kCreateDate) != 0 ||
                     e.U16(kCreateTime) != 0;
        if ((attributes & kAttrVolumeLabel) == 0 && !dated)
            return false;
    } else {
        if (e.U16(kClusterLow) != 0)
            return false;
        uint8_t sequence = entry[0];
        // 0x43 becomes 3, the last entry of a three-part name; a bare 0x40 becomes 0 and is
        // refused.
        uint8_t number = sequence & static_cast<uint8_t>(~kLongNameLast);
        if (sequence != kDeleted && (number < 1 || number > kLongNameMaxSequence))
            return false;
    }
    // Needed because fill can pass the tests above: 32 spaces with clusterLimit 0 do.
    for (uint32_t i = 1; i < kSize; ++i) {
        if (entry[i] != entry[0])
            return true;
    }
    return false;
}
