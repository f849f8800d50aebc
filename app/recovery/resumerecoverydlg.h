// The resume page (recovery page 4): the saved scan results of the resume folder, oldest first, with the volume
// each was taken from, its recovery module and when it was saved. Continue resumes the selected one, Load from
// file any result the user picks, Back returns to the start page.
#pragma once

#include "app/controls/colorfulpage.h"
#include "kernel/fs/kscanresultfile.h"

#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class Template139;
}
class QTreeWidget;

// One listed result.
struct tagResumeHistoryItem {
    std::string strPath;
    std::string strVolumeName;
    tagSystemTime saveTime;
    uint32_t u32Module = 0;
    uint32_t u32VolumeKind = 0;
};

class CResumeRecoveryDlg : public CColorfulPage {
    Q_OBJECT
public:
    explicit CResumeRecoveryDlg(QWidget* parent = nullptr);
    ~CResumeRecoveryDlg() override;

    // Empties the list; shown, lists the resume folder again.
    void OnViewActivate(bool activate) override;

    void OnContinue();
    void OnLoadFromFile();
    // The start page, with the top bar's first tab highlighted (the device page's Back too).
    static void OnBackToStart();

    // a was saved before b.
    static bool CompareSaveTime(const tagResumeHistoryItem& a, const tagResumeHistoryItem& b);
    // "2026-2-3 9:5:7".
    static std::string FormatSaveTime(const tagSystemTime& time);

    QTreeWidget* GetHistoryList() const;
    const std::vector<tagResumeHistoryItem>& GetRows() const { return m_rows; }

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ListFolder();
    // Resumes the saved result (the recovery session's Resume) and says why when it cannot.
    void Resume(const std::string& path);

    std::unique_ptr<Ui::Template139> m_ui;
    QPixmap m_volumeImage;
    QPixmap m_deviceImage;
    std::vector<tagResumeHistoryItem> m_rows;
};
