/*
 * Compares two keys field by field, the first difference deciding, and derives equal, greater and
 * less from that one result, so exactly one of them holds for a pair. Own record number, sector,
 * clusters and cluster factor take no part.
 */
#include "kernel/fs/ntfs/tagntfsfilerecord.h"

namespace {

int Sign(int64_t a, int64_t b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int64_t Signed(uint64_t v)
{
    return static_cast<int64_t>(v);
}

}  // namespace

int NtfsFileRecordCompare(const tagNtfsFileRecord& a, const tagNtfsFileRecord& b)
{
    if (int c = Sign(Signed(a.u64ParentRecord), Signed(b.u64ParentRecord)); c != 0)
        return c;
    if (int c = Sign(Signed(a.u64Size), Signed(b.u64Size)); c != 0)
        return c;
    // Dividing before comparing makes 1000 and 1999 equal but 1999 and 2000 different; equality
    // stays transitive, as the sort needs.
    if (int c = Sign(Signed(a.u64Created) / 1000, Signed(b.u64Created) / 1000); c != 0)
        return c;
    if (int c = Sign(Signed(a.u64Modified) / 1000, Signed(b.u64Modified) / 1000); c != 0)
        return c;
    if (int c = Sign(Signed(a.u64NameHash), Signed(b.u64NameHash)); c != 0)
        return c;
    return a.u32Attributes < b.u32Attributes ? -1 : a.u32Attributes > b.u32Attributes ? 1 : 0;
}

bool NtfsFileRecordEqual(const tagNtfsFileRecord& a, const tagNtfsFileRecord& b)
{
    return NtfsFileRecordCompare(a, b) == 0;
}

bool NtfsFileRecordGreater(const tagNtfsFileRecord& a, const tagNtfsFileRecord& b)
{
    return NtfsFileRecordCompare(a, b) > 0;
}

bool NtfsFileRecordLess(const tagNtfsFileRecord& a, const tagNtfsFileRecord& b)
{
    return NtfsFileRecordCompare(a, b) < 0;
}
