// Checks that the image and the document families share: a scan of bytes by one type through the factory, the
// end-marker positions around sector and buffer boundaries, and the corpus check (real files laid out in a volume,
// each type of the family run over it as a scan pass does, the hits compared with a table that says, per file,
// which type finds it and with what size, or why none does).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fakevolumeio.h"
#include "rawcorpus.h"
#include "plugin/krawfiletypefactory.h"

namespace corpuscheck {

using Hits = std::vector<std::pair<uint64_t, uint64_t>>;
using Bytes = std::vector<uint8_t>;

// Fields written into synthetic sectors.
inline void PutU16LE(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32LE(Bytes& b, size_t at, uint32_t v)
{
    PutU16LE(b, at, v & 0xFFFF);
    PutU16LE(b, at + 2, v >> 16);
}

inline void PutU16BE(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

inline void PutU32BE(Bytes& b, size_t at, uint32_t v)
{
    PutU16BE(b, at, v >> 16);
    PutU16BE(b, at + 2, v & 0xFFFF);
}

inline void PutText(Bytes& b, size_t at, const std::string& text)
{
    std::copy(text.begin(), text.end(), b.begin() + static_cast<long>(at));
}

struct ScanOptions {
    int32_t bytesPerSector = 512;
    int32_t chunk = 512;            // sectors per buffer
    int64_t max = 0;                // other than 0: the maximum, set after BeginScan
    std::vector<uint64_t> failing;  // sectors whose reads fail
    size_t* readCalls = nullptr;    // receives the count of volume reads
};

// Runs type index over the bytes (zero-padded to whole sectors) as one pass. Sectors past the bytes read as zeros,
// as on a larger disk.
inline Hits ScanBytes(int32_t index, std::vector<uint8_t> bytes, const ScanOptions& o = {})
{
    const int32_t bytesPerSector = o.bytesPerSector;
    const int32_t chunk = o.chunk;
    const size_t bps = static_cast<size_t>(bytesPerSector);
    bytes.resize((bytes.size() + bps - 1) / bps * bps, 0);
    const uint64_t total = bytes.size() / bps;
    testsupport::FakeVolumeIO volume(bytes, static_cast<uint32_t>(bytesPerSector));
    volume.SetTotalSectors(UINT64_MAX / 2);
    for (uint64_t sector : o.failing)
        volume.FailSector(sector);
    IRawFileType* type = KRawFileTypeFactory::Instance().GetAt(index);
    testsupport::HitList hits;
    type->BeginScan();
    if (o.max != 0)
        type->SetMaxFileSize(static_cast<uint64_t>(o.max));
    for (uint64_t first = 0; first < total; first += static_cast<uint64_t>(chunk)) {
        const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(chunk), total - first);
        // Each buffer is a block of its own, so a read past it shows.
        std::vector<uint8_t> buffer(bytes.begin() + static_cast<long>(first * bps),
                                    bytes.begin() + static_cast<long>((first + count) * bps));
        const tagRawScanBuffer scan{first, buffer.data(), static_cast<int32_t>(count), bytesPerSector, &volume};
        type->ScanThisFileType(&scan, &hits);
    }
    type->EndScan();
    type->Release();
    if (o.readCalls != nullptr)
        *o.readCalls = volume.ReadCalls();
    Hits out;
    for (const tagRawFileHit& hit : hits.hits)
        out.emplace_back(hit.u64FirstSector, hit.u64Size);
    return out;
}

// An end-marker type: its header, its end marker and the count of bytes after the marker that end the file.
struct MarkerType {
    int32_t type;
    std::vector<uint8_t> header;
    std::vector<uint8_t> marker;
    int32_t trailer;
};

// Puts the marker at every offset from a little before the end of sector 1 to a little into sector 2, with sector 2
// in the same buffer and in the next one: the file is always reported from sector 0 with the marker's end and its
// trailer, also where the marker or its trailer runs across the boundary.
inline void CheckMarkerAcrossBoundaries(const MarkerType& t, int32_t bytesPerSector = 512)
{
    const int32_t span = static_cast<int32_t>(t.marker.size()) + t.trailer;
    for (int32_t chunk : {512, 2}) {
        for (int32_t at = 2 * bytesPerSector - span - 3; at <= 2 * bytesPerSector + 2; ++at) {
            SCOPED_TRACE("marker at " + std::to_string(at) + ", buffers of " + std::to_string(chunk));
            std::vector<uint8_t> bytes(static_cast<size_t>(4 * bytesPerSector), 0x20);
            std::copy(t.header.begin(), t.header.end(), bytes.begin());
            std::copy(t.marker.begin(), t.marker.end(), bytes.begin() + at);
            std::fill_n(bytes.begin() + at + static_cast<long>(t.marker.size()), t.trailer, 0x54);
            ScanOptions o;
            o.bytesPerSector = bytesPerSector;
            o.chunk = chunk;
            EXPECT_EQ(ScanBytes(t.type, bytes, o),
                      (Hits{{0, static_cast<uint64_t>(at + span)}}));
        }
    }
}

struct Expectation {
    const char* file;
    int32_t type;      // factory index of the type that finds the file; -1: no type of the family does
    uint64_t size;     // the size that type reports for it
    const char* why;   // for no hit, or a size other than the file's: the rule that makes it so
};

// The bytes of one corpus file; empty when it is missing.
inline std::vector<uint8_t> CorpusBytes(const std::string& folder, const std::string& name)
{
    for (testsupport::CorpusFile& f : testsupport::LoadCorpusFolder(folder))
        if (f.name == name)
            return std::move(f.bytes);
    return {};
}

// A type's smallest sector: the first bytes of a real file of its kind, in one sector of exactly 1 to min bytes
// (a block of its own, so that a read past it shows). Below min the type reports nothing; at min a length-field
// type (sizeAtMin other than 0) already finds the file.
struct MinimumCase {
    int32_t type;
    const char* file;
    int32_t min;
    uint64_t sizeAtMin;
};

inline void CheckMinimumSectorSize(const std::string& folder, const MinimumCase& c)
{
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> file = CorpusBytes(folder, c.file);
    ASSERT_FALSE(file.empty());
    for (int32_t bytes = 1; bytes <= c.min; ++bytes) {
        std::unique_ptr<uint8_t[]> sector(new uint8_t[static_cast<size_t>(bytes)]());
        std::copy_n(file.begin(), std::min<size_t>(file.size(), static_cast<size_t>(bytes)), sector.get());
        const tagRawScanBuffer scan{0, sector.get(), 1, bytes, nullptr};
        IRawFileType* type = KRawFileTypeFactory::Instance().GetAt(c.type);
        testsupport::HitList hits;
        type->BeginScan();
        type->ScanThisFileType(&scan, &hits);
        type->EndScan();
        type->Release();
        if (bytes < c.min) {
            EXPECT_TRUE(hits.hits.empty()) << bytes << " bytes per sector";
        } else if (c.sizeAtMin != 0) {
            EXPECT_EQ(hits.hits.size() == 1 ? hits.hits[0].u64Size : 0, c.sizeAtMin) << bytes << " bytes per sector";
        }
    }
}

inline void CheckFamilyCorpus(const std::string& folder, const std::vector<int32_t>& family,
                              const std::vector<Expectation>& table, uint32_t bytesPerSector, uint32_t seed)
{
    const std::vector<testsupport::CorpusFile> files = testsupport::LoadCorpusFolder(folder);
    ASSERT_FALSE(files.empty()) << "tests/corpus/" << folder << " is missing";
    std::map<std::string, const Expectation*> byName;
    for (const Expectation& e : table)
        byName[e.file] = &e;
    // Every file has its line in the table, and every line its file.
    std::set<std::string> present;
    for (const testsupport::CorpusFile& f : files) {
        present.insert(f.name);
        EXPECT_TRUE(byName.count(f.name)) << f.name << " has no line in the table";
    }
    for (const Expectation& e : table)
        EXPECT_TRUE(present.count(e.file)) << e.file << " is not in the corpus";

    std::vector<testsupport::PlacedFile> placed;
    std::vector<uint8_t> image = testsupport::AssembleVolume(files, bytesPerSector, seed, placed);
    const std::vector<uint8_t> copy = image;
    testsupport::FakeVolumeIO volume(std::move(image), bytesPerSector);
    const uint64_t total = copy.size() / bytesPerSector;

    KRawFileTypeFactory& factory = KRawFileTypeFactory::Instance();
    for (int32_t index : family) {
        SCOPED_TRACE("type " + std::to_string(index));
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        for (size_t i = 0; i < files.size(); ++i) {
            auto it = byName.find(files[i].name);
            if (it != byName.end() && it->second->type == index)
                expected.emplace_back(placed[i].firstSector, it->second->size);
        }
        IRawFileType* type = factory.GetAt(index);
        ASSERT_NE(type, nullptr);
        type->Initiate();
        const std::vector<tagRawFileHit> hits = testsupport::ScanVolumeWithType(*type, volume, total, bytesPerSector);
        type->Release();
        std::vector<std::pair<uint64_t, uint64_t>> found;
        for (const tagRawFileHit& hit : hits)
            found.emplace_back(hit.u64FirstSector, hit.u64Size);
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        // A hit anywhere else is a hit where no file of the type's kind starts (or with the wrong size).
        EXPECT_EQ(found, expected);
    }

    // Where the type prescribes the file's own size, the hit is the file, byte for byte.
    for (size_t i = 0; i < files.size(); ++i) {
        auto it = byName.find(files[i].name);
        if (it == byName.end() || it->second->type < 0 || it->second->size != files[i].bytes.size())
            continue;
        const size_t at = static_cast<size_t>(placed[i].firstSector) * bytesPerSector;
        ASSERT_LE(at + files[i].bytes.size(), copy.size());
        EXPECT_TRUE(std::equal(files[i].bytes.begin(), files[i].bytes.end(), copy.begin() + static_cast<long>(at)))
            << files[i].name;
    }
}

}  // namespace corpuscheck
