#include "plugin/media/ktxtfiletype.h"

#include <algorithm>
#include <cstring>

#include "plugin/media/kmarkupfiletype.h"

namespace {

constexpr int64_t kThreshold = 256;
constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
// The most bytes one run of text is followed over at a time: a whole number of sectors of any size fits.
constexpr int64_t kLongestRun = int64_t{1} << 26;

// The length of the UTF-8 sequence that the lead byte opens (0: no lead byte of a well-formed sequence), and the
// range of its second byte (no overlong forms, no surrogates, nothing above U+10FFFF).
int32_t SequenceLength(uint8_t lead, uint8_t& low, uint8_t& high)
{
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
        return 4;
    }
    return 0;
}

}  // namespace

KTXTFileType::KTXTFileType() : KRawFileType({"text file", "txt", 0x1000000})
{
}

int32_t KTXTFileType::Initiate()
{
    m_nCut = 0;
    return KRawFileType::Initiate();
}

int32_t KTXTFileType::TextRun(const uint8_t* p, int32_t n, int32_t& nCut, int32_t& nNeeded)
{
    nCut = 0;
    nNeeded = 0;
    int32_t k = 0;
    while (k < n) {
        // A byte above 0x7F is never a text byte: a sequence that follows another is taken at once.
        if (p[k] < 0x80) {
            k += markup::TextRun(p + k, n - k);
            if (k >= n)
                break;
        }
        uint8_t low = 0;
        uint8_t high = 0;
        const int32_t length = SequenceLength(p[k], low, high);
        if (length == 0)
            break;
        int32_t j = 1;
        for (; j < length && k + j < n; ++j) {
            const uint8_t c = p[k + j];
            if (j == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
                return k;
        }
        if (j < length) {
            nCut = j;
            nNeeded = length - j;
            break;
        }
        k += length;
    }
    return k;
}

void KTXTFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    // A run of text is followed across the sectors of the buffer in one go; the sectors it covers are then passed
    // over (none of them can begin a file while it is open, and the one it ends in holds no file's start either).
    int64_t skip = 0;
    ForEachCandidate(pBuffer, [] { return true; }, [&](const tagRawSector& sector) {
        if (skip > 0) {
            --skip;
            return;
        }
        const uint8_t* p = sector.pData;
        int32_t from = 0;   // the sector's bytes that finish the sequence cut at the last sector's end
        if (m_bInFile && m_nCut > 0) {
            // The sequence must go on at once, in the very next sector.
            uint8_t joined[8];
            std::memcpy(joined, m_Cut, static_cast<size_t>(m_nCut));
            const int32_t head = sector.nBytes < 4 ? sector.nBytes : 4;
            std::memcpy(joined + m_nCut, p, static_cast<size_t>(head));
            int32_t cut = 0;
            int32_t needed = 0;
            uint8_t low = 0;
            uint8_t high = 0;
            const int32_t length = SequenceLength(m_Cut[0], low, high);
            const bool whole = sector.u64Sector == m_u64CutNextSector &&
                               TextRun(joined, m_nCut + head, cut, needed) >= length;
            if (whole) {
                from = length - m_nCut;
                m_nCut = 0;
            } else {
                // The file ends before the cut sequence, which its size does not hold; this sector may begin
                // another.
                EndFile(pHits);
            }
        }
        if (!m_bInFile) {
            // A file begins with a text byte or the byte-order mark; inside one, a sector may also begin with a
            // whole UTF-8 sequence, which the run below takes.
            if (!markup::IsTextByte(p[0]) &&
                !(p[0] == kByteOrderMark[0] && sector.nBytes >= 3 && std::memcmp(p, kByteOrderMark, 3) == 0))
                return;
            StartFile(sector.u64Sector, true);
        }
        // The run goes on over the whole sectors from this one to the buffer's end (at most kLongestRun bytes).
        const int64_t bytes = sector.nBytes;
        const int64_t sectors = std::max<int64_t>(1, std::min(sector.s64BytesToBufferEnd, kLongestRun) / bytes);
        const int64_t span = sectors * bytes;
        int32_t cut = 0;
        int32_t needed = 0;
        const int64_t run = from + TextRun(p + from, static_cast<int32_t>(span - from), cut, needed);
        const int64_t before = FileBytesBefore(sector, m_s64StartSector);
        m_s64Size = before > INT64_MAX - run ? INT64_MAX : before + run;
        if (cut > 0 && run + cut == span) {
            // A sequence runs on into the sector after the span: kept until that sector shows whether it is whole.
            std::memcpy(m_Cut, p + run, static_cast<size_t>(cut));
            m_nCut = cut;
            m_u64CutNextSector = sector.u64Sector + static_cast<uint64_t>(sectors);
            skip = sectors - 1;
            return;
        }
        if (run == span) {
            skip = sectors - 1;   // the file goes on
            return;
        }
        EndFile(pHits);
        skip = run / bytes;
    });
}

void KTXTFileType::EndFile(IRawFileArray* pHits)
{
    if (m_s64Size >= kThreshold)
        Report(pHits, m_s64Size, true);
    m_bInFile = false;
    m_s64Size = 0;
    m_nCut = 0;
}
