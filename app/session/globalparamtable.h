// The state of a recovery, one instance in the main frame, reached by every page through GetGlobalParams: the
// volume manager, the chosen recovery module and volume, the file-system readers, the reader whose files are shown,
// the full and the filtered file tree, and the saved scan result the shown result came from. It knows no window:
// what it needs shown or run under a progress dialog it asks of the application view the main frame gives it. The
// work of a recovery on this state is the recovery session's (app/session/recoverysession.h).
//
// Members are destroyed in reverse order: both trees before the readers whose records they point to, the readers
// before the volume manager.
#pragma once

#include "app/session/appvolumemanager.h"
#include "app/session/iapplicationview.h"
#include "platform/win32error.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/knodetree.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class IFileSystem;
class IProgress_Client;
struct tagFileFilter;
class IVolumeIO;
struct tagSystemTime;

enum RecoveryModule : uint32_t {
    kModuleUndelete = 0,
    kModuleAdvanced = 1,
    kModuleDeepScan = 2,
    kModuleResume = 3,
};

// What the load of a saved result came to.
enum class ResultLoad {
    kLoaded,           // the volume is selected and the readers are made
    kUnreadable,       // the file cannot be opened
    kDamaged,          // the file is no saved result, or is cut short or damaged
    kNotAttached,      // no attached volume is the one the result was taken from
    kSeveralAttached,  // more than one attached volume could be it, and nothing tells which
};

class CGlobalParamTable {
public:
    CGlobalParamTable();
    virtual ~CGlobalParamTable();
    CGlobalParamTable(const CGlobalParamTable&) = delete;
    CGlobalParamTable& operator=(const CGlobalParamTable&) = delete;

    // The windows that show this state (not owned; null: pages are neither shown nor asked for, jobs run without
    // a dialog, scans do not run).
    void SetView(IApplicationView* view) { m_pView = view; }
    // The view given, or one that shows nothing.
    IApplicationView& AppView();

    // Busy while a handler or dialog that delivers waiting events on its way runs: a job under a progress dialog,
    // a scan, a save, a module choice or a tab change. A module choice or tab change that arrives meanwhile must
    // not run inside it (it would rescan the devices under the running work); it waits until the state is idle,
    // which the view hears.
    bool IsBusy() const { return m_busyDepth > 0; }
    // Marks a table busy while it lives; a null table marks nothing. Scopes nest.
    class CBusyScope {
    public:
        explicit CBusyScope(CGlobalParamTable* table);
        ~CBusyScope();
        CBusyScope(const CBusyScope&) = delete;
        CBusyScope& operator=(const CBusyScope&) = delete;

    private:
        CGlobalParamTable* m_pTable;
    };

    IAppVolumeManager* GetVolumeManager() { return m_volumeManager.get(); }
    // Rescans the attached devices under a progress dialog.
    void RefreshVolumes();
    // The progress job of RefreshVolumes: the volume scan of the table given as parameter.
    static uint32_t ScanVolumesProc(IProgress_Client* client, void* parameter);

    void SetRecoveryModule(uint32_t module) { m_module = module; }
    uint32_t GetRecoveryModule() const { return m_module; }
    // The module's name from the string table; empty for a value that is no module.
    static std::string GetModuleName(uint32_t module);

    // Stores the index without any test.
    void SetSelectedVolume(int32_t index) { m_selectedVolume = index; }
    int32_t GetSelectedVolume() const { return m_selectedVolume; }
    // Null when the index is negative or not below the volume count.
    IVolumeIO* GetSelectedVolumeIO();

    KFileSystemMgr* GetFileSystemMgr() { return &m_fileSystems; }
    // The reader whose node table the trees show (not owned; one of the reader manager's, or null).
    void SetActiveFileSystem(IFileSystem* reader) { m_pActiveFileSystem = reader; }
    IFileSystem* GetActiveFileSystem() const { return m_pActiveFileSystem; }
    // Clears the active reader and both trees, then releases every reader: nothing may read through a reader of an
    // earlier scan, nor point at its node records.
    void ReleaseFileSystems();

    // Clears both trees and makes the full tree current.
    void ResetFileTrees();
    KNodeTree* GetFullTree() { return &m_fullTree; }
    // The tree the found-files page shows: the full or the filtered one.
    KNodeTree* GetCurrentTree() { return m_pCurrentTree; }
    // Fills the filtered tree with the normal and/or deleted entries of the full tree and makes the right tree
    // current; true.
    BoolResult FilterByState(bool bShowNormal, bool bShowDeleted);
    // The whole found-files filter; false when neither state is shown. The progress goes to the client (may be
    // null).
    BoolResult ApplyFilter(const tagFileFilter* pFilter, IProgress_Client* client = nullptr);
    // Clears both trees and builds the reader's node tree into the full tree; the reader's result.
    ResultCode BuildTree(IFileSystem* reader);

    // True while a saved result is being loaded: pages shown meanwhile do not save it again.
    bool IsLoadingResult() const { return m_bLoadingResult; }
    void SetLoadingResult(bool loading) { m_bLoadingResult = loading; }
    const std::string& GetResultPath() const { return m_resultPath; }
    void SetResultPath(const std::string& path) { m_resultPath = path; }

    // The volume's name for lists and files: the device name of a whole device, else "label(FS)" or
    // "label(C:,FS)"; out stays as it is for a null volume or one that the volume list does not hold.
    void GetVolumeDisplayName(IVolumeIO* volume, std::string& out);
    // "Physical Device", "Basic Volume", ...; empty for another value.
    static std::string GetVolumeKindName(uint32_t kind);
    // The volume's bytes per sector; 512 for a null volume, one whose geometry cannot be read, or 0.
    static uint32_t GetBytesPerSector(IVolumeIO* volume);
    // FormatSize of that many sectors of the size, without overflow.
    static std::string FormatCapacity(uint64_t sectors, uint32_t bytesPerSector);

    // Writes the current result (selected volume, module, page and every reader's state) to the file; an existing
    // file is replaced only once the new one is completely written. False when there is nothing to save or
    // anything could not be written.
    bool SaveScanResult(const std::string& path);
    // Saves the current result into the file it was resumed from, else into the resume folder's file of the
    // module and the volume's identity, when a volume and readers are there and the candidate or the found-files
    // page is shown. A result that found nothing does not replace an existing file.
    void AutoSaveScanResult();
    // The resume folder's automatic result of the module for this volume (its layout and what it holds, read
    // through its IVolumeIO); empty without a folder or for a value that is no module.
    static std::string AutoSavePath(uint32_t module, const tagVolumeInfo& volume);
    // Whether the result shown on the page holds anything: a file in the full tree (found-files page) or a
    // candidate of any reader (candidate page).
    bool HasFoundAnything(int page);
    // The head of a saved result for the resume list; any output may be null. False for a file that cannot be
    // read, a wrong signature or a damaged head.
    static bool ReadScanResultHeader(const std::string& path, tagSystemTime* time, std::string* name,
                                     uint32_t* module, uint32_t* kind);
    // Loads a saved result: finds the one attached volume it was taken from, wherever it is attached (it becomes
    // the selected volume), and recreates the readers from their states, each given that volume; the saved module
    // becomes the current one as soon as it is read. The page the result was saved on goes to `page`, the volume
    // name the file gives to `volumeName`. A volume is the one when it has the saved layout and holds what the
    // result recorded (its content digest); a file written before results recorded it is matched by the layout
    // alone, when only one attached volume has it.
    ResultLoad LoadScanResult(const std::string& path, RecoveryPage& page, std::string* volumeName = nullptr);

    // Tests: the reader kinds of the tables made from now on (empty: the program's own kinds).
    static void SetReaderKindsForTests(std::span<const tagFileSystemKind> kinds);

private:

    IApplicationView* m_pView = nullptr;
    int m_busyDepth = 0;
    std::unique_ptr<IAppVolumeManager> m_volumeManager;
    uint32_t m_module = kModuleUndelete;
    int32_t m_selectedVolume = -1;
    KFileSystemMgr m_fileSystems;
    IFileSystem* m_pActiveFileSystem = nullptr;
    KNodeTree m_fullTree;
    KNodeTree m_filteredTree;
    KNodeTree* m_pCurrentTree = &m_fullTree;
    std::string m_resultPath;
    bool m_bLoadingResult = false;
};

// The application state of the program (the main window's); null while there is none.
CGlobalParamTable* GetGlobalParams();
// Names the program's application state (null: none), before the windows that reach it through GetGlobalParams are
// made.
void SetGlobalParams(CGlobalParamTable* params);
// The view of the program's application state; one that shows nothing while there is no state.
IApplicationView& ApplicationView();
