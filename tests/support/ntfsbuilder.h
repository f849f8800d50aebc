// Synthetic NTFS for tests and fuzzing: FILE records built attribute by attribute (with the update sequence
// protection a disk has), mapping pairs, and small volumes (boot sector, $MFT on chosen runs, data) made of them.
// Header-only, so that the fuzz targets can use it without the test support library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <algorithm>
#include <vector>

namespace testsupport {

// Little-endian numbers into a byte vector.
inline void PutLe(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, unsigned width)
{
    if (bytes.size() < offset + width)
        bytes.resize(offset + width, 0);
    for (unsigned i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutUtf16(std::vector<uint8_t>& bytes, size_t offset, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        PutLe(bytes, offset + 2 * i, text[i], 2);
}

// Mapping pairs of runs {first cluster, length in clusters}; a first cluster of -1 makes a sparse run. Offsets are
// written as signed numbers of the fewest bytes, relative to the previous real run.
inline std::vector<uint8_t> MappingPairs(const std::vector<std::pair<int64_t, uint64_t>>& runs)
{
    auto width = [](int64_t v, bool isSigned) {
        unsigned w = 1;
        if (isSigned) {
            while (w < 8 && (v < -(int64_t{1} << (8 * w - 1)) || v >= (int64_t{1} << (8 * w - 1))))
                ++w;
        } else {
            while (w < 8 && static_cast<uint64_t>(v) >= (uint64_t{1} << (8 * w)))
                ++w;
        }
        return w;
    };
    std::vector<uint8_t> out;
    int64_t previous = 0;
    for (const auto& [cluster, length] : runs) {
        unsigned lw = width(static_cast<int64_t>(length), false);
        size_t at = out.size();
        if (cluster < 0) {
            out.push_back(static_cast<uint8_t>(lw));
            PutLe(out, at + 1, length, lw);
            continue;
        }
        int64_t delta = cluster - previous;
        unsigned ow = width(delta, true);
        out.push_back(static_cast<uint8_t>(lw | (ow << 4)));
        PutLe(out, at + 1, length, lw);
        PutLe(out, at + 1 + lw, static_cast<uint64_t>(delta), ow);
        previous = cluster;
    }
    out.push_back(0);
    return out;
}

// The update sequence protection of a FILE or INDX record: the number at the array's offset, and in the last two
// bytes of every 512-byte stride, whose words the array keeps after it.
inline void ProtectStrides(std::vector<uint8_t>& record, size_t usaOffset, uint16_t usn)
{
    PutLe(record, usaOffset, usn, 2);
    for (size_t i = 0; i < record.size() / 512; ++i) {
        size_t word = 512 * i + 510;
        record[usaOffset + 2 + 2 * i] = record[word];
        record[usaOffset + 3 + 2 * i] = record[word + 1];
        PutLe(record, word, usn, 2);
    }
}

// A $FILE_NAME value.
inline std::vector<uint8_t> FileNameValue(uint64_t parentReference, const std::u16string& name, uint8_t nameSpace = 1,
                                          uint32_t flags = 0x20, uint64_t created = 0, uint64_t modified = 0,
                                          uint64_t dataSize = 0)
{
    // A name holds at most 255 characters (its length is one byte).
    const size_t chars = std::min<size_t>(name.size(), 255);
    std::vector<uint8_t> v(66 + 2 * chars, 0);
    PutLe(v, 0, parentReference, 8);
    PutLe(v, 8, created, 8);
    PutLe(v, 16, modified, 8);
    PutLe(v, 48, dataSize, 8);
    PutLe(v, 56, flags, 4);
    v[64] = static_cast<uint8_t>(chars);
    v[65] = nameSpace;
    PutUtf16(v, 66, name.substr(0, chars));
    return v;
}

// A $STANDARD_INFORMATION value of the given length (48 in NTFS 1.2, 72 in 3.x).
inline std::vector<uint8_t> StandardInformation(uint64_t created, uint64_t modified, uint32_t attributes,
                                                size_t length = 72)
{
    std::vector<uint8_t> v(length, 0);
    std::vector<uint8_t> full(72, 0);
    PutLe(full, 0, created, 8);
    PutLe(full, 8, modified, 8);
    PutLe(full, 32, attributes, 4);
    std::memcpy(v.data(), full.data(), std::min(length, full.size()));
    return v;
}

// A parent reference: record number and sequence number.
constexpr uint64_t Reference(uint64_t record, uint16_t sequence)
{
    return record | (uint64_t{sequence} << 48);
}

// One FILE record, attribute by attribute, in the order added.
class NtfsRecordBuilder {
public:
    explicit NtfsRecordBuilder(uint32_t size = 1024, uint16_t flags = 0x0001, uint64_t baseReference = 0,
                               uint16_t sequence = 1)
        : m_Size(size), m_Flags(flags), m_Base(baseReference), m_Sequence(sequence)
    {
    }

    NtfsRecordBuilder& Resident(uint32_t type, const std::vector<uint8_t>& value, const std::u16string& name = u"",
                                uint16_t flags = 0)
    {
        std::vector<uint8_t> a(24, 0);
        size_t nameAt = 24;
        size_t valueAt = Align8(nameAt + 2 * name.size());
        a.resize(Align8(valueAt + value.size()), 0);
        Header(a, type, 0, name, nameAt, flags);
        PutLe(a, 16, value.size(), 4);
        PutLe(a, 20, valueAt, 2);
        std::memcpy(a.data() + valueAt, value.data(), value.size());
        m_Attributes.push_back(std::move(a));
        return *this;
    }

    NtfsRecordBuilder& NonResident(uint32_t type, const std::vector<uint8_t>& pairs, uint64_t dataSize,
                                   uint64_t lowestVcn = 0, uint16_t flags = 0, uint16_t compressionUnit = 0,
                                   const std::u16string& name = u"")
    {
        std::vector<uint8_t> a(64, 0);
        size_t nameAt = 64;
        size_t pairsAt = Align8(nameAt + 2 * name.size());
        a.resize(Align8(pairsAt + pairs.size()), 0);
        Header(a, type, 1, name, nameAt, flags);
        PutLe(a, 16, lowestVcn, 8);
        PutLe(a, 32, pairsAt, 2);
        PutLe(a, 34, compressionUnit, 2);
        PutLe(a, 40, (dataSize + 4095) / 4096 * 4096, 8);
        PutLe(a, 48, dataSize, 8);
        PutLe(a, 56, dataSize, 8);
        std::memcpy(a.data() + pairsAt, pairs.data(), pairs.size());
        m_Attributes.push_back(std::move(a));
        return *this;
    }

    // The record's own number, which NTFS 3.1 writes into the header (0 unless set).
    NtfsRecordBuilder& Number(uint32_t number)
    {
        m_Number = number;
        return *this;
    }

    // The last attribute added: its bytes, to change a field by hand.
    std::vector<uint8_t>& Last() { return m_Attributes.back(); }

    // The record as it lies on the disk: attributes, end marker, and the update sequence number in the last two
    // bytes of every 512-byte stride (the words it replaced kept in the array).
    std::vector<uint8_t> Bytes(uint16_t usn = 0x0102) const
    {
        std::vector<uint8_t> r(m_Size, 0);
        std::memcpy(r.data(), "FILE", 4);
        const uint32_t strides = m_Size / 512;
        PutLe(r, 4, 48, 2);              // update sequence array at 48
        PutLe(r, 6, strides + 1, 2);
        PutLe(r, 16, m_Sequence, 2);
        PutLe(r, 18, 1, 2);
        size_t at = Align8(48 + 2 * (strides + 1));
        PutLe(r, 20, at, 2);
        PutLe(r, 22, m_Flags, 2);
        PutLe(r, 32, m_Base, 8);
        uint16_t id = 0;
        for (const auto& a : m_Attributes) {
            std::vector<uint8_t> copy = a;
            if (copy[14] == 0 && copy[15] == 0)
                PutLe(copy, 14, id, 2);
            ++id;
            std::memcpy(r.data() + at, copy.data(), copy.size());
            at += copy.size();
        }
        PutLe(r, at, 0xFFFFFFFFu, 4);
        at += 8;
        PutLe(r, 24, at, 4);
        PutLe(r, 28, m_Size, 4);
        PutLe(r, 40, id, 2);
        PutLe(r, 44, m_Number, 4);
        ProtectStrides(r, 48, usn);
        return r;
    }

private:
    static size_t Align8(size_t n) { return (n + 7) / 8 * 8; }
    static void Header(std::vector<uint8_t>& a, uint32_t type, uint8_t nonResident, const std::u16string& name,
                       size_t nameAt, uint16_t flags)
    {
        PutLe(a, 0, type, 4);
        PutLe(a, 4, a.size(), 4);
        a[8] = nonResident;
        a[9] = static_cast<uint8_t>(name.size());
        PutLe(a, 10, name.empty() ? 0 : nameAt, 2);
        PutLe(a, 12, flags, 2);
        PutUtf16(a, nameAt, name);
    }

    uint32_t m_Size;
    uint16_t m_Flags;
    uint64_t m_Base;
    uint16_t m_Sequence;
    uint32_t m_Number = 0;
    std::vector<std::vector<uint8_t>> m_Attributes;
};

// An entry of an index block: the file's reference, then its $FILE_NAME value as the key.
inline std::vector<uint8_t> IndexEntry(uint64_t fileReference, const std::vector<uint8_t>& fileName)
{
    std::vector<uint8_t> e(16 + fileName.size(), 0);
    e.resize((e.size() + 7) / 8 * 8, 0);
    PutLe(e, 0, fileReference, 8);
    PutLe(e, 8, e.size(), 2);
    PutLe(e, 10, fileName.size(), 2);
    std::memcpy(e.data() + 16, fileName.data(), fileName.size());
    return e;
}

// An INDX block of size bytes (a whole number of 512-byte strides) holding the entries and a closing entry, with
// the update sequence protection a disk has.
inline std::vector<uint8_t> IndexBlock(uint64_t vcn, const std::vector<std::vector<uint8_t>>& entries,
                                       uint32_t size = 4096, uint16_t usn = 0x0203)
{
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), "INDX", 4);
    const uint32_t strides = size / 512;
    PutLe(b, 4, 40, 2);                  // update sequence array at 40
    PutLe(b, 6, strides + 1, 2);
    PutLe(b, 16, vcn, 8);
    size_t at = (40 + 2 * (strides + 1) + 7) / 8 * 8;
    PutLe(b, 24, at - 24, 4);            // entries, from the node header at 24
    for (const auto& e : entries) {
        std::memcpy(b.data() + at, e.data(), e.size());
        at += e.size();
    }
    PutLe(b, at + 8, 16, 2);             // the closing entry: 16 bytes, flag "last"
    PutLe(b, at + 12, 2, 4);
    at += 16;
    PutLe(b, 28, at - 24, 4);
    PutLe(b, 32, size - 24, 4);
    ProtectStrides(b, 40, usn);
    return b;
}

// A small NTFS volume: 512-byte sectors, 1 KiB records, the $MFT on the given runs (clusters), its record 0
// describing them, a mirror of records 0 to 3 at the mirror cluster, and records and data placed by the test.
class SyntheticNtfs {
public:
    SyntheticNtfs(uint64_t totalSectors, uint32_t sectorsPerCluster, std::vector<std::pair<int64_t, uint64_t>> mftRuns,
                  uint64_t mirrorCluster)
        : m_Bytes(totalSectors * 512, 0), m_Spc(sectorsPerCluster), m_MftRuns(std::move(mftRuns)),
          m_Mirror(mirrorCluster)
    {
        std::memcpy(m_Bytes.data() + 3, "NTFS    ", 8);
        PutLe(m_Bytes, 11, 512, 2);
        m_Bytes[13] = static_cast<uint8_t>(m_Spc);
        PutLe(m_Bytes, 40, totalSectors - 1, 8);
        PutLe(m_Bytes, 48, static_cast<uint64_t>(m_MftRuns.front().first), 8);
        PutLe(m_Bytes, 56, m_Mirror, 8);
        PutLe(m_Bytes, 64, 0xF6, 4);   // 1 KiB records
        PutLe(m_Bytes, 68, 0xF4, 4);   // 4 KiB index blocks
        m_Bytes[510] = 0x55;
        m_Bytes[511] = 0xAA;
        uint64_t clusters = 0;
        for (const auto& run : m_MftRuns)
            clusters += run.second;
        m_Records = clusters * m_Spc * 512 / 1024;
        SetMftRecord(m_Records * 1024);
    }

    // Record 0 ($MFT) again, with another data size (the runs stay).
    void SetMftRecord(uint64_t dataSize)
    {
        NtfsRecordBuilder mft;
        mft.Resident(0x10, StandardInformation(0, 0, 0x06))
            .Resident(0x30, FileNameValue(Reference(5, 5), u"$MFT", 3, 0x06))
            .NonResident(0x80, MappingPairs(m_MftRuns), dataSize);
        PutRecord(0, mft.Bytes());
    }

    uint64_t RecordCapacity() const { return m_Records; }
    uint64_t Sectors() const { return m_Bytes.size() / 512; }

    // The byte offset in the volume of byte b of the $MFT (following its runs).
    uint64_t MftByte(uint64_t b) const
    {
        const uint64_t clusterBytes = uint64_t{m_Spc} * 512;
        for (const auto& [cluster, length] : m_MftRuns) {
            if (b < length * clusterBytes)
                return static_cast<uint64_t>(cluster) * clusterBytes + b;
            b -= length * clusterBytes;
        }
        return ~0ULL;
    }

    // Writes a record's bytes into the $MFT sector by sector (a record may straddle two runs); records 0 to 3
    // also go to the mirror.
    void PutRecord(uint64_t record, const std::vector<uint8_t>& bytes)
    {
        for (uint64_t s = 0; s < bytes.size(); s += 512) {
            uint64_t at = MftByte(record * 1024 + s);
            if (at != ~0ULL && at + 512 <= m_Bytes.size())
                std::memcpy(m_Bytes.data() + at, bytes.data() + s, 512);
        }
        if (record < 4)
            std::memcpy(m_Bytes.data() + m_Mirror * m_Spc * 512 + record * 1024, bytes.data(), 1024);
    }

    void PutData(uint64_t cluster, const std::vector<uint8_t>& bytes)
    {
        std::memcpy(m_Bytes.data() + cluster * m_Spc * 512, bytes.data(), bytes.size());
    }

    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Spc;
    std::vector<std::pair<int64_t, uint64_t>> m_MftRuns;
    uint64_t m_Mirror;
    uint64_t m_Records = 0;
};

}  // namespace testsupport
