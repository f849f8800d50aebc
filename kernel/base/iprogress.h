// The progress and cancellation contract between the kernel and whoever shows its progress.
#pragma once

#include <cstdint>

// Stages a kernel object reports.
enum ProgressStage : uint16_t {
    kStageVolumeScan = 0,
    kStageParseFileSystem = 2,
    kStageSaveFile = 3,
    kStageBuildTree = 4,
};

// A progress client; every operation has a do-nothing default.
class IProgress_Client {
public:
    virtual ~IProgress_Client() = default;
    virtual void SetStage(uint16_t) {}
    virtual void SetMaxValue(uint64_t) {}
    virtual void SetValue(uint64_t) {}
    virtual void BeginProgress() {}
    virtual void EndProgress() {}
    virtual bool IsCanceled() { return false; }
};

// The process-wide do-nothing client.
IProgress_Client* GetNullProgressClient();

// A kernel object that reports progress: it always holds a client, the do-nothing one by default.
class IProgress_Server {
public:
    IProgress_Server() : m_pClient(GetNullProgressClient()) {}
    virtual ~IProgress_Server() = default;
    virtual void SetStage(uint16_t stage) { m_pClient->SetStage(stage); }
    virtual void SetMaxValue(uint64_t max) { m_pClient->SetMaxValue(max); }
    virtual void SetValue(uint64_t value) { m_pClient->SetValue(value); }
    virtual void BeginProgress() { m_pClient->BeginProgress(); }
    virtual void EndProgress() { m_pClient->EndProgress(); }
    virtual bool IsCanceled() { return m_pClient->IsCanceled(); }

    // Attaches a client; null attaches the do-nothing client again.
    void SetClient(IProgress_Client* pClient) { m_pClient = pClient != nullptr ? pClient : GetNullProgressClient(); }
    IProgress_Client* GetClient() const { return m_pClient; }

private:
    IProgress_Client* m_pClient;
};
