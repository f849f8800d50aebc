// Pieces of the recovery workflow's tests: a volume list of chosen entries over in-memory volumes, a reader that
// remembers what it was asked and saves its state like the real ones (candidates, then its node table), the reader
// kinds that make it, and a main frame built over both.
#pragma once

#include "apptestsupport.h"

#include "app/browser/filelistdlg.h"
#include "app/recovery/deviceselectdlg.h"
#include "app/recovery/filesystemscoredlg.h"
#include "app/recovery/resumerecoverydlg.h"
#include "app/session/recoverysession.h"
#include "app/shell/mainframe.h"
#include "app/shell/startpagedlg.h"
#include "fakevolumeio.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/base/volumeinfo.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recoverytest {

// A volume list of chosen entries, each with an in-memory volume (nullptr for an entry without one). Installed as
// the volume manager of every table made while it lives; a scan keeps the list as it is.
struct CListedVolumes {
    std::vector<tagVolumeInfo> entries;
    std::vector<std::unique_ptr<testsupport::FakeVolumeIO>> volumes;
    int scans = 0;

    CListedVolumes();
    ~CListedVolumes();
    // Appends an entry over `sectors` sectors of pattern bytes; returns its index.
    int Add(const tagVolumeInfo& info, uint64_t sectors = 64, uint32_t bytesPerSector = 512, bool withVolume = true);
};

// A basic volume of one extent on hard disk `disk`.
tagVolumeInfo Basic(uint32_t disk, uint64_t start, uint64_t length, int32_t fsCode = kFsFat16,
                    const std::string& letter = "", const std::string& label = "");

// A reader that records its calls. Its saved state: u32 candidate count, each candidate's 165 bytes, then its node
// table (a root, "Lost Files" and one file per listed candidate named "candN.txt", deleted).
class CFakeReader : public IFileSystem {
public:
    CFakeReader();
    ~CFakeReader() override;

    uint32_t Load(IStorageManager* pStorage) override;
    uint32_t Save(IStorageManager* pStorage) override;
    void SetVolume(IVolumeIO* pVolume) override { volume = pVolume; }
    IVolumeIO* GetVolume() override { return volume; }
    void SetScanParams(uint32_t, uint32_t) override {}
    uint32_t GetScanParams(uint32_t*) override { return 0; }
    uint32_t Begin_ScanFS() override;
    uint32_t ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                    uint32_t u32SectorCount) override;
    uint32_t End_ScanFS() override;
    bool GetFsInfoCount(uint32_t* pCount) override;
    bool GetFsInfo(int32_t nIndex, tagFsInfo* pOut) override;
    uint32_t LoadFileSystem(int32_t nCandidate) override;
    uint32_t BuildFileTree(KNodeTree* pTree) override;
    uint32_t SaveFile(const tagFileNode*, const std::string&) override { return 0; }
    IOutStream* OpenStream(const tagFileNode*) override { return nullptr; }

    IVolumeIO* volume = nullptr;
    std::vector<tagFsInfo> candidates;  // what End_ScanFS leaves (the pending ones become these)
    std::vector<tagFsInfo> pending;     // what a pass will have found by its end
    KRawFileNode table;
    int begins = 0;
    int ends = 0;
    int loads = 0;
    int builds = 0;
    int32_t lastLoaded = -2;
    uint32_t saveResult = 1;            // 0 makes Save fail (after writing its state)
    uint32_t loadResult = 0;            // what LoadFileSystem returns (after listing its file)
    std::vector<std::pair<uint64_t, uint32_t>> chunks;
    std::function<void(uint64_t)> onScan;  // called with every chunk's first sector
    uint32_t filesPerChunk = 1;            // added to the signature scan's counter for every chunk

    // Called with every new fake reader (tests prepare readers that the program creates).
    static std::function<void(CFakeReader&)>& OnCreate();
};

// Every fake reader alive, in creation order.
std::vector<CFakeReader*>& LiveReaders();
// Reader kinds 0 to 4, each making a fake reader; installed for the tables made while it lives.
struct CFakeReaderKinds {
    CFakeReaderKinds();
    ~CFakeReaderKinds();
};

tagFsInfo Candidate(int32_t fsCode, uint64_t first, uint64_t count, uint32_t score, const std::string& label = "");

// The main frame over the listed volumes and the fake readers, with its window made (not shown) and named the
// application's main window while it lives.
class CFrame {
public:
    CFrame();
    ~CFrame();
    CMainFrame& operator*() { return *m_frame; }
    CMainFrame* operator->() { return m_frame.get(); }
    CGlobalParamTable& Params() { return *m_frame->GetGlobalParams(); }
    int ShownRecoveryPage() { return m_frame->GetRecoveryPage()->GetActiveIndex(); }

private:
    std::unique_ptr<CMainFrame> m_frame;
};

// The texts of a column of a one-level list, row by row.
std::vector<std::string> ColumnTexts(const QTreeWidget& list, int column);

// Runs the step inside the next modal dialog of the class once it is on screen.
template <class Dialog>
void WhenDialogShows(std::function<void(Dialog*)> step)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->isHidden())
            return;
        timer->stop();
        timer->deleteLater();
        step(dialog);
    });
    timer->start(10);
}

// The automatic result file of the table's current module and selected volume ("" without a selected volume).
std::string AutoSavedResult(CGlobalParamTable& params);

// A fresh scratch folder of the running test (tests of one program run side by side under CTest).
std::string TestScratch(const std::string& what);

// Points the per-user data folder (XDG_DATA_HOME) at a fresh scratch folder of the running test while it lives.
struct CDataFolder {
    std::string path;
    std::string previous;
    bool hadPrevious = false;
    CDataFolder();
    ~CDataFolder();
    std::string ResumeFolder() const { return path + "/vardamo/ResumeRecovery"; }
};

}  // namespace recoverytest
