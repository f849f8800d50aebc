// The full scan (Advanced Recovery): the FAT and NTFS readers (and the raw reader when both are asked for) over
// every sector of the selected volume, with the FAT and NTFS counters on show.
#pragma once

#include "app/recovery/scandialogbase.h"

#include <memory>

namespace Ui {
class Template147;
}

class CScanningDeviceDlg : public CScanDialogBase {
    Q_OBJECT
public:
    CScanningDeviceDlg(const std::vector<IFileSystem*>& readers, QWidget* parent);
    ~CScanningDeviceDlg() override;

    uint32_t m_u32FatFiles = 0;        // 1004
    uint32_t m_u32FatFolders = 0;      // 1005
    uint32_t m_u32FatFolderParts = 0;  // 1006
    uint32_t m_u32FatBootSectors = 0;  // 1007
    uint32_t m_u32NtfsFiles = 0;       // 1012
    uint32_t m_u32NtfsBootSectors = 0; // 1013
    uint32_t m_u32TotalFiles = 0;      // 1014: FAT files + NTFS files

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    void CopyCounters(const tagScanCounters& counters) override;
    QProgressBar* GetBar() const override;
    const char* TracePrefix() const override { return "CScanningDevice::"; }

private:
    std::unique_ptr<Ui::Template147> m_ui;
};
