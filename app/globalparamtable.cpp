/*
 * Holds the choices of a recovery and runs the device scan under a progress dialog. RefreshVolumes
 * makes the dialog the volume manager's client and starts ScanVolumesProc, which gets the table
 * back through its untyped parameter.
 */
#include "app/globalparamtable.h"

#include "app/appsettings.h"
#include "app/progressdlg.h"
#include "kernel/iprogress.h"
#include "platform/files.h"
#include "platform/stringtable.h"

CGlobalParamTable::CGlobalParamTable() : m_volumeManager(CreateAppVolumeManager())
{
}

CGlobalParamTable::~CGlobalParamTable() = default;

void CGlobalParamTable::RefreshVolumes(QWidget* parent)
{
    CProgressDlg dialog(parent);
    m_volumeManager->SetClient(&dialog);
    m_volumeManager->SetStage(kStageVolumeScan);
    dialog.Run(&CGlobalParamTable::ScanVolumesProc, this, "Scanning attached devices...", false);
    // The dialog is a local, so the manager must let go of it before this method returns, or it
    // would keep a dangling pointer.
    m_volumeManager->SetClient(nullptr);
}

uint32_t CGlobalParamTable::ScanVolumesProc(IProgress_Client*, void* parameter)
{
    static_cast<CGlobalParamTable*>(parameter)->GetVolumeManager()->ScanVolumes();
    return 0;
}

std::string CGlobalParamTable::GetModuleName(uint32_t module)
{
    // Name ids follow the enum's order without gaps, so kModuleDeepScan (2) loads 2035 + 2 = 2037;
    // values above 3 have no name.
    if (module > kModuleResume)
        return std::string();
    return plat::LoadString(kFirstModuleNameId + module);
}

IVolumeIO* CGlobalParamTable::GetSelectedVolumeIO()
{
    // The selection starts at -1 and a rescan can change the count, so the index is checked at
    // each use.
    if (m_selectedVolume < 0 || m_selectedVolume >= m_volumeManager->GetVolumeCount())
        return nullptr;
    return m_volumeManager->GetVolumeIO(m_selectedVolume);
}

std::string CGlobalParamTable::GetProgramDir()
{
    return plat::ProgramFolder();
}

std::string CGlobalParamTable::MakeWebUrl(int stringId)
{
    std::string url = CAppSettings::WebSite();
    if (stringId != -1)
        url += plat::LoadString(static_cast<uint32_t>(stringId));
    return url;
}
