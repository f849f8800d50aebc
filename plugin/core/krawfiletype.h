// The common ground of every file type of the plug-in: the fixed facts of a type, one sector of a scan buffer, the
// default bodies of the IRawFileType slots, and the scan state that most types keep.
#pragma once

#include <endian.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "contract/rawcontract.h"

// What the factory's table says of a type: display name, extension (without a dot) and the maximum file size that
// IRawFileType::Initiate sets (0 for the types that keep none). A null name or extension answers nothing.
struct tagRawTypeFacts {
    const char* pszName;
    const char* pszExtension;
    int64_t s64DefaultMax;
};

// One sector of a scan buffer, as the sector loop hands it to a header or end test.
struct tagRawSector {
    const tagRawScanBuffer* pBuffer;  // the whole buffer (for a KRawStreamReader)
    const uint8_t* pData;             // the sector's first byte
    int32_t nBytes;                   // bytes per sector, above 0
    int32_t nIndex;                   // its place in the buffer
    uint64_t u64Sector;               // its volume-relative number
    int64_t s64BytesToBufferEnd;      // bytes from pData to the end of the buffer's data (at least nBytes)
};

// The first bytes of every sector of the scan buffer looked at last, side by side: the quick tests of all the types
// read them there, instead of each type touching one cache line per sector. Valid for one buffer of one pass: any
// type that begins or ends a pass, or sees a buffer that does not follow the one before, forgets it.
class KSectorHeads {
public:
    static constexpr int32_t kBytes = 8;

    // kBytes of every sector of the buffer, one sector after the other; null for sectors smaller than that, or
    // when the room for them cannot be had.
    static const uint8_t* Get(const tagRawScanBuffer* pBuffer);
    static void Forget();
    // The first index from i on, below nCount, whose head read little-endian and masked equals u64Value; nCount
    // when there is none.
    static int32_t NextMatch(const uint8_t* pHeads, int32_t i, int32_t nCount, uint64_t u64Mask, uint64_t u64Value);

    // A set of bytes told by their two halves: byte b is in it when low[b & 15] & high[b >> 4] is not 0 (16
    // entries each).
    struct tagNibbleSet {
        uint8_t low[16];
        uint8_t high[16];
    };
    // The first index from i on, below nCount, whose head holds a byte of the set at nOffset (below kBytes); nCount
    // when there is none.
    static int32_t NextByteIn(const uint8_t* pHeads, int32_t i, int32_t nCount, int32_t nOffset,
                              const tagNibbleSet& set);
};

// Bytes of a file that starts at sector u64FileStart before this sector, from the sector numbers (a chunk that the
// pass skipped still counts); INT64_MAX when that does not fit.
inline int64_t FileBytesBefore(const tagRawSector& sector, uint64_t u64FileStart)
{
    int64_t bytes = 0;
    const uint64_t sectors = sector.u64Sector - u64FileStart;
    if (sectors > static_cast<uint64_t>(INT64_MAX) ||
        __builtin_mul_overflow(static_cast<int64_t>(sectors), static_cast<int64_t>(sector.nBytes), &bytes))
        return INT64_MAX;
    return bytes;
}

// The slots that every type shares, with their default bodies. Types without scan state derive from it directly.
class KRawTypeBase : public IRawFileType {
public:
    explicit KRawTypeBase(const tagRawTypeFacts& facts) : m_Facts(facts) { KSectorHeads::Forget(); }
    KRawTypeBase(const KRawTypeBase&) = delete;
    KRawTypeBase& operator=(const KRawTypeBase&) = delete;

    int32_t Initiate() override { return 1; }
    void GetName(char* pBuffer, int32_t nSize) override;
    void GetExtension(char* pBuffer, int32_t nSize) override;
    int32_t BeginScan() override
    {
        KSectorHeads::Forget();
        m_HitEnds.clear();
        return Initiate();
    }
    int32_t EndScan() override
    {
        KSectorHeads::Forget();
        m_HitEnds.clear();
        return Initiate();
    }
    void SetMaxFileSize(uint64_t) override {}
    int32_t ReservedA(uint32_t) override { return 0; }
    void Release() override;
    int32_t ReservedB(uint32_t) override { return 0; }
    // Id 2 (kRawInfoHitEnds) tells which hits of the last scan call had their end confirmed; every other id
    // answers 0 and writes nothing.
    uint32_t QueryInfo(int32_t nId, void* pOut, int32_t nSize) override
    {
        return nId == kRawInfoHitEnds ? AnswerHitEnds(pOut, nSize) : 0;
    }
    ~KRawTypeBase() override = default;

    // QueryInfo of a type that finds text: id 1 with a 4-byte output gets kRawContentText; the others as the
    // common body.
    uint32_t QueryTextTypeInfo(int32_t nId, void* pOut, int32_t nSize)
    {
        if (nId == kRawInfoContent && pOut != nullptr && nSize == static_cast<int32_t>(sizeof(uint32_t))) {
            const uint32_t content = kRawContentText;
            std::memcpy(pOut, &content, sizeof content);
        }
        return KRawTypeBase::QueryInfo(nId, pOut, nSize);
    }

    // Adds the hit and notes whether its end was confirmed by the file's own structure (every hit goes through
    // here, so that the notes follow the hits in order).
    void AddHit(IRawFileArray* pHits, const tagRawFileHit& hit, bool bEndConfirmed);
    // The note of the hit added last, taken back: for a list that keeps or drops the hit itself.
    bool TakeLastHitEnd();

    // The maximum file size in force (0 for a type that keeps none). Plug-in side only.
    virtual int64_t GetMaxFileSize() { return 0; }

    // The byte at a fixed offset of every header of the type is one of a few values: the quick test. Set by
    // types whose headers all begin so; a type without one lets every sector through to its header test.
    void SetQuickTest(int32_t nOffset, std::initializer_list<uint8_t> bytes)
    {
        m_nQuickOffset = nOffset;
        m_bQuickAny = false;
        for (uint8_t b : bytes) {
            if (((m_QuickBits[b >> 6] >> (b & 63)) & 1) == 0)
                ++m_nQuickValues;
            m_QuickBits[b >> 6] |= uint64_t{1} << (b & 63);
            m_uQuickByte = b;
        }
        MakeQuickNibbles();
    }
    // The bytes at nOffset (within the first kBytes of a sector) are these, in every header of the type: a
    // stronger quick test, over the sectors' heads. Also makes the first of them the one-byte test, unless the type
    // has one already.
    void SetQuickPrefix(int32_t nOffset, const void* pBytes, int32_t nBytes)
    {
        const auto* b = static_cast<const uint8_t*>(pBytes);
        if (m_bQuickAny)
            SetQuickTest(nOffset, {b[0]});
        for (int32_t k = 0; k < nBytes && nOffset + k < KSectorHeads::kBytes; ++k) {
            const int32_t shift = 8 * (nOffset + k);
            m_u64QuickMask |= uint64_t{0xFF} << shift;
            m_u64QuickValue |= uint64_t{b[k]} << shift;
        }
    }
    template <size_t N>
    void SetQuickPrefix(int32_t nOffset, const char (&text)[N])
    {
        SetQuickPrefix(nOffset, text, static_cast<int32_t>(N - 1));
    }

    // Tests only: false makes every type look at every sector, as if none had a quick test.
    static void SetQuickTestsForTests(bool bOn) { s_bQuickTests = bOn; }

    // Whether a sector of at least nBytes bytes may hold a header by the quick test.
    bool PassesQuickTest(const uint8_t* pSector, int64_t nBytes) const
    {
        if (m_bQuickAny || !s_bQuickTests || nBytes <= m_nQuickOffset)
            return true;
        if (nBytes >= KSectorHeads::kBytes && !HeadMatches(pSector))
            return false;
        return ByteMatches(pSector[m_nQuickOffset]);
    }

    // Calls fn(const tagRawSector&) for the sectors of the buffer, in order: every sector while every() is true,
    // else only those that pass the quick test (the others cannot begin a file). fn still makes the header test.
    // A buffer without data, or with a sector size of 0 or below, has no sectors to look at.
    template <class Every, class Fn>
    void ForEachCandidate(const tagRawScanBuffer* pBuffer, Every&& every, Fn&& fn)
    {
        if (pBuffer == nullptr || pBuffer->pData == nullptr || pBuffer->nBytesPerSector <= 0)
            return;
        // A buffer that does not follow the last one this type saw starts anew: what was kept of the last one's
        // sectors may not be this one's.
        if (m_bSawBuffer && pBuffer->u64FirstSector <= m_u64LastFirstSector)
            KSectorHeads::Forget();
        m_bSawBuffer = true;
        m_u64LastFirstSector = pBuffer->u64FirstSector;
        const int64_t bytes = pBuffer->nBytesPerSector;
        const int32_t count = pBuffer->nSectorCount;
        const bool filter = !m_bQuickAny && s_bQuickTests && bytes > m_nQuickOffset;
        const uint8_t* heads = filter && m_nQuickOffset < KSectorHeads::kBytes ? KSectorHeads::Get(pBuffer) : nullptr;
        // The byte of sector i that the quick test reads: from the side-by-side heads, else from the sector.
        const int64_t stride = heads != nullptr ? KSectorHeads::kBytes : bytes;
        const uint8_t* const base = (heads != nullptr ? heads : pBuffer->pData) + m_nQuickOffset;
        // The whole head is compared when the type has a prefix and the sectors hold a whole head.
        const bool wholeHeads = heads != nullptr && m_u64QuickMask != 0 && bytes >= KSectorHeads::kBytes;
        for (int32_t i = 0; i < count; ++i) {
            if (filter && !every()) {
                const uint8_t* p = base + i * stride;
                if (wholeHeads) {
                    for (;; ++i) {
                        i = KSectorHeads::NextMatch(heads, i, count, m_u64QuickMask, m_u64QuickValue);
                        if (i >= count || ByteMatches(heads[i * KSectorHeads::kBytes + m_nQuickOffset]))
                            break;
                    }
                } else if (m_nQuickValues == 1) {
                    const uint8_t only = m_uQuickByte;
                    while (i < count && *p != only) {
                        ++i;
                        p += stride;
                    }
                } else if (heads != nullptr && m_bQuickNibbles) {
                    i = KSectorHeads::NextByteIn(heads, i, count, m_nQuickOffset, m_QuickNibbles);
                } else {
                    while (i < count && ((m_QuickBits[*p >> 6] >> (*p & 63)) & 1) == 0) {
                        ++i;
                        p += stride;
                    }
                }
                if (i >= count)
                    break;
            }
            tagRawSector sector{pBuffer,
                                pBuffer->pData + i * bytes,
                                pBuffer->nBytesPerSector,
                                i,
                                pBuffer->u64FirstSector + static_cast<uint64_t>(i),
                                (count - static_cast<int64_t>(i)) * bytes};
            if constexpr (std::is_same_v<decltype(fn(sector)), int32_t>) {
                // fn tells how many of the following sectors need nothing of it unless they may begin a file:
                // those that fail the quick test are passed over.
                int32_t idle = fn(sector);
                for (; filter && idle > 0 && i + 1 < count; --idle) {
                    const int32_t next = i + 1;
                    const bool mayBegin = ByteMatches(base[next * stride]) &&
                                          (!wholeHeads || HeadMatches(heads + next * KSectorHeads::kBytes));
                    if (mayBegin)
                        break;
                    i = next;
                }
            } else {
                fn(sector);
            }
        }
    }

protected:
    // The answer to QueryInfo id 2: the notes of the first nSize hits added since the last answer, one byte each,
    // into pOut; then all notes are forgotten. 1627 (nothing written) when fewer were noted.
    uint32_t AnswerHitEnds(void* pOut, int32_t nSize);

    // A bounded copy of text: at most nSize - 1 characters, zero-padded up to nSize - 1; the byte at nSize - 1 is
    // the caller's. Nothing for a null buffer or text, or a size below 1.
    static void CopyText(const char* pszText, char* pBuffer, int32_t nSize);

    const tagRawTypeFacts m_Facts;

private:
    bool HeadMatches(const uint8_t* pHead) const
    {
        uint64_t head;
        std::memcpy(&head, pHead, sizeof head);
        return (le64toh(head) & m_u64QuickMask) == m_u64QuickValue;
    }
    bool ByteMatches(uint8_t b) const { return ((m_QuickBits[b >> 6] >> (b & 63)) & 1) != 0; }
    // The quick test's set by halves, when its bytes have at most eight different high halves.
    void MakeQuickNibbles();

    static inline bool s_bQuickTests = true;
    uint64_t m_u64QuickMask = 0;    // the prefix over a sector's first kBytes bytes, read little-endian
    uint64_t m_u64QuickValue = 0;
    bool m_bSawBuffer = false;
    uint64_t m_u64LastFirstSector = 0;
    int32_t m_nQuickOffset = 0;
    int32_t m_nQuickValues = 0;   // how many bytes the set holds; with one, it is m_uQuickByte
    uint8_t m_uQuickByte = 0;
    bool m_bQuickAny = true;
    uint64_t m_QuickBits[4] = {};
    bool m_bQuickNibbles = false;
    KSectorHeads::tagNibbleSet m_QuickNibbles = {};
    // One note per hit added since the last answer (1: end confirmed); at most kMostHitEnds, for a caller that
    // never asks.
    static constexpr size_t kMostHitEnds = size_t{1} << 16;
    std::vector<uint8_t> m_HitEnds;
};

// The scan state that most types keep between sectors and buffers.
class KRawFileType : public KRawTypeBase {
public:
    explicit KRawFileType(const tagRawTypeFacts& facts);

    // Clears the open file and restores the default maximum.
    int32_t Initiate() override;
    // Values above the largest signed 64-bit number count as that number: sizes are compared as signed values.
    void SetMaxFileSize(uint64_t u64Max) override;
    int64_t GetMaxFileSize() override { return m_s64MaxSize; }

protected:
    void ResetState();
    // Makes sector the start of a new file with nothing counted yet; bInFile tells whether it stays open.
    void StartFile(uint64_t u64Sector, bool bInFile);
    // Reports the file that starts at m_s64StartSector with s64Size bytes, cut to m_s64MaxSize. bEndFound tells
    // that the file's own structure gave that size; a size that is cut counts as not confirmed all the same.
    void Report(IRawFileArray* pHits, int64_t s64Size, bool bEndFound);

    bool m_bInFile = false;          // a header was found and its end not yet
    uint64_t m_s64StartSector = 0;   // first sector of the open, or last found, file
    int64_t m_s64Size = 0;           // bytes counted so far for the open file
    int64_t m_s64MaxSize = 0;        // the largest size reported
};
