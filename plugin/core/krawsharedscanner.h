// Shared scanners and their subtypes. One scanner object finds the files of several types in one scan of a buffer
// and keeps them with a subtype code; each subtype takes the hits with its own code. The first subtype that sees
// a buffer makes the scanner scan it, the others take their hits from the list.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/core/krawfiletype.h"

// A hit kept by a shared scanner: the file, and the subtype code it was found with.
struct tagRawSubtypeHit {
    tagRawFileHit hit;
    int32_t nCode;
    bool bEndConfirmed;   // the file's own structure gave its end
};

class KRawSharedScanner {
public:
    KRawSharedScanner();
    virtual ~KRawSharedScanner() = default;
    KRawSharedScanner(const KRawSharedScanner&) = delete;
    KRawSharedScanner& operator=(const KRawSharedScanner&) = delete;

    // Scans the buffer when its first sector differs from the last one scanned, then hands every kept hit whose
    // code is nCode to pHits, in the order found.
    void ScanWithCode(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits, int32_t nCode);
    // Back to the initial state: no buffer seen, no hits, no open file, the default maximum.
    virtual void ResetScanner() = 0;
    // The largest size the scanner reports.
    virtual int64_t GetScannerMaxSize() = 0;
    // Whether the hit the scanner reported last had its end confirmed (the note taken back from the scanner).
    virtual bool TakeScannerHitEnd() = 0;

    void ClearHits() { m_Hits.clear(); }
    const std::vector<tagRawSubtypeHit>& GetHits() const { return m_Hits; }

protected:
    // The scanner's own scan of a new buffer: it reports each file through HitSink() with m_nCode set to the
    // file's subtype code.
    virtual void ScanOwn(const tagRawScanBuffer* pBuffer) = 0;
    // Called when a new buffer arrives, after the hit list was emptied and before ScanOwn.
    virtual void OnNewBuffer() {}
    // Forgets the buffer last scanned, the hits and the current code.
    void ResetShared();
    // An IRawFileArray whose Add keeps the hit with the current m_nCode.
    IRawFileArray* HitSink() { return &m_Sink; }

    static constexpr uint64_t kNoBuffer = ~0ULL;
    uint64_t m_s64LastFirstSector = kNoBuffer;   // first sector of the last buffer scanned
    std::vector<tagRawSubtypeHit> m_Hits;
    int32_t m_nCode = 0;                         // the subtype code that HitSink() gives the hits it keeps

private:
    class KCodeSink : public IRawFileArray {
    public:
        explicit KCodeSink(KRawSharedScanner& owner) : m_Owner(owner) {}
        void Clear() override { m_Owner.m_Hits.clear(); }
        void Add(const tagRawFileHit* pHit) override;
        int32_t GetCount() override { return static_cast<int32_t>(m_Owner.m_Hits.size()); }
        bool GetAt(int32_t nIndex, tagRawFileHit* pHit) override;

    private:
        KRawSharedScanner& m_Owner;
    };
    KCodeSink m_Sink;
};

// A shared scanner that finds its files by one of the schemes of krawschemes.h (TScheme), reporting them into its
// own hit list. Initiate also forgets the buffers and hits, so every reset of the scanner starts from nothing.
template <class TScheme>
class KRawSharedScannerType : public TScheme, public KRawSharedScanner {
public:
    int32_t Initiate() override
    {
        TScheme::Initiate();
        ResetShared();
        return 1;
    }
    void ResetScanner() override { Initiate(); }
    int64_t GetScannerMaxSize() override { return this->m_s64MaxSize; }
    bool TakeScannerHitEnd() override { return this->TakeLastHitEnd(); }

protected:
    using TScheme::TScheme;
    void ScanOwn(const tagRawScanBuffer* pBuffer) override { this->ScanThisFileType(pBuffer, HitSink()); }
};

// A type that finds nothing itself: it forwards each buffer to its shared scanner with its subtype code. Its
// maximum is the scanner's, and its own SetMaxFileSize does nothing.
class KRawSubtypeFileType : public KRawTypeBase {
public:
    // Returns the shared scanner to its initial state (so BeginScan and EndScan do too); 1.
    int32_t Initiate() override;
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;
    int64_t GetMaxFileSize() override { return Scanner().GetScannerMaxSize(); }
    int32_t GetCode() const { return m_nCode; }

protected:
    KRawSubtypeFileType(const tagRawTypeFacts& facts, int32_t nCode) : KRawTypeBase(facts), m_nCode(nCode) {}
    // The shared scanner, created at its first use.
    virtual KRawSharedScanner& Scanner() = 0;

private:
    const int32_t m_nCode;
};
