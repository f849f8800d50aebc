// The candidate page (recovery page 2): the file systems a full or deep scan found, ranked by score, with each
// one's score as a percentage of the best; the signature scan's result is the blue "RAW" row. Show Files lists the
// chosen candidate into the tree and shows the found-files page; Save writes the whole result to a file.
#pragma once

#include "app/controls/colorfulpage.h"
#include "kernel/fs/tagfsinfo.h"

#include <QIcon>

#include <memory>
#include <vector>

namespace Ui {
class Template138;
}
class IFileSystem;
class QTreeWidget;

// One row: the reader that owns the candidate (the reader manager's), its index there, and its record.
struct tagPartitionCandidate {
    IFileSystem* pFileSystem = nullptr;
    uint32_t u32Index = 0;
    tagFsInfo info;

    int32_t Score() const { return static_cast<int32_t>(info.u32Score); }
};

class CFileSystemScoreDlg : public CColorfulPage {
    Q_OBJECT
public:
    // The item data of the RAW row: the text colour blue (0x00BBGGRR), drawn bold.
    static constexpr uint32_t kRawRowColor = 0x00FF0000;

    explicit CFileSystemScoreDlg(QWidget* parent = nullptr);
    ~CFileSystemScoreDlg() override;

    // Shown: collects every reader's candidates, ranks them and fills the list; then saves the result
    // automatically unless a saved result is being loaded.
    void OnViewActivate(bool activate) override;

    // Lists the selected candidate and shows its files (the recovery session's OpenCandidate).
    void OnShowFiles();
    void OnBack();
    void OnSaveScanResult();

    // a ranks before b.
    static bool CompareScore(const tagPartitionCandidate& a, const tagPartitionCandidate& b);
    // Ranks the rows: by score, then, in Advanced Recovery with more than five rows, the RAW row after the sixth.
    static void RankCandidates(std::vector<tagPartitionCandidate>& rows, uint32_t module);
    // The Suggested percentage of a row's score against the best one: 0 to 99.
    static int SuggestedPercent(int32_t score, int32_t best);

    QTreeWidget* GetCandidateList() const;
    const std::vector<tagPartitionCandidate>& GetRows() const { return m_rows; }
    // The selected row, -1 when none.
    int GetSelectedRow() const;

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FillList();

    std::unique_ptr<Ui::Template138> m_ui;
    QIcon m_partitionIcon;
    std::vector<tagPartitionCandidate> m_rows;
    QString m_fullScanTitle;
};
