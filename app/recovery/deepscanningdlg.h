// The deep scan (Deep Scan Recovery): the raw reader alone over every sector of the selected volume, with the
// count of files found on show.
#pragma once

#include "app/recovery/scandialogbase.h"

#include <memory>

namespace Ui {
class Template184;
}

class CDeepScanningDlg : public CScanDialogBase {
    Q_OBJECT
public:
    CDeepScanningDlg(const std::vector<IFileSystem*>& readers, QWidget* parent);
    ~CDeepScanningDlg() override;

    // Files found by the pass (1014); read after the dialog has ended.
    uint32_t GetFilesFound() const { return m_u32FilesFound; }

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    void CopyCounters(const tagScanCounters& counters) override;
    QProgressBar* GetBar() const override;
    const char* TracePrefix() const override { return "CDeepScanningDlg::"; }

private:
    std::unique_ptr<Ui::Template184> m_ui;
    uint32_t m_u32FilesFound = 0;
};
