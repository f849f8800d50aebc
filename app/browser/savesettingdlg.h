// "Recovery Path Setting": asks for the folder that receives the recovered files, shows the free space there and
// the space the checked files need, and refuses a folder that does not exist or has too little room. A folder on
// the volume being recovered is warned about before it is taken.
#pragma once

#include "app/controls/colorfuldialog.h"
#include "kernel/base/volumeinfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class Template167;
}

class CSaveSettingDlg : public CColorfulDialog {
    Q_OBJECT
public:
    // Bytes counted per checked file beyond its size: a cluster's worth of slack (8 x 512).
    static constexpr uint64_t kSlackPerFile = 4096;

    explicit CSaveSettingDlg(QWidget* parent);
    ~CSaveSettingDlg() override;

    void SetFolder(const std::string& folder) { m_strFolder = folder; }
    const std::string& GetFolder() const { return m_strFolder; }
    void SetCheckedTotals(uint64_t bytes, uint32_t files)
    {
        m_u64CheckedBytes = bytes;
        m_u32CheckedFiles = files;
    }
    // The volume the files come from, so that a folder on it is warned about.
    void SetRecoveredVolume(const tagVolumeInfo& info, uint32_t bytesPerSector);

    uint64_t GetFreeBytes() const { return m_u64FreeBytes; }
    uint64_t GetRequiredBytes() const { return m_u64RequiredBytes; }
    const std::string& GetFreeSpaceText() const { return m_strFreeSpace; }
    const std::string& GetRequiredSpaceText() const { return m_strRequiredSpace; }

    // Reads the folder from the edit and the free space of its file system; both figures 0 and the texts empty
    // when the space cannot be read.
    void UpdateSpace();
    // The folder browser (button 1033).
    void OnBrowse();

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::unique_ptr<Ui::Template167> m_ui;
    std::string m_strFolder;
    std::string m_strFreeSpace;
    std::string m_strRequiredSpace;
    uint64_t m_u64FreeBytes = 0;
    uint64_t m_u64CheckedBytes = 0;
    uint32_t m_u32CheckedFiles = 0;
    uint64_t m_u64RequiredBytes = 0;
    bool m_bHasVolume = false;
    tagVolumeInfo m_Volume;
    uint32_t m_u32BytesPerSector = 512;
};
