// The device page (recovery page 0): the attached devices and volumes in the form the recovery module needs, and
// the start of every recovery (OpenSelectedDevice): reading a volume's own file system, or a full or deep scan of it.
#pragma once

#include "app/controls/colorfulpage.h"

#include <QPixmap>

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class Template136;
}
class CDeviceListCtrl;
class QLabel;

class CDeviceSelectDlg : public CColorfulPage {
    Q_OBJECT
public:
    explicit CDeviceSelectDlg(QWidget* parent = nullptr);
    ~CDeviceSelectDlg() override;

    // Shown: texts and buttons for the module, the readers of the previous recovery released, the list refilled.
    void OnViewActivate(bool activate) override;

    // The number of rows of the device list.
    int GetDeviceRowCount() const;
    CDeviceListCtrl* GetDeviceList() const;

    // Rebuilds the rows from the volume list.
    void FillDeviceList();
    // Names the disks left out because this account cannot read them, and how to get access.
    void ShowAccessNotice();
    // Appends the row of entry index (modules other than Undelete Recovery).
    void AddDeviceRow(int32_t index, bool topLevel);

    void OnRecover();
    void OnOpen();
    void OnRefreshList();

    // Starts a recovery on the selected volume of the application state (the recovery session's Start: its own
    // file system read for openVolume or openButton, else a scan) and says what it came to in a message box owned
    // by the window. True when a result page is shown.
    static bool OpenSelectedDevice(bool openVolume, bool deep, bool deepOnly, bool openButton,
                                   QWidget* owner = nullptr);

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Recover and Open: the selected row's volume, refused without a row or, unless 2048-byte sectors are
    // accepted, without 512-byte sectors; then it becomes the selected volume.
    bool SelectRowVolume(bool anySectorSize);
    void OnSelectionChanged();
    // The instruction beside the list, on as many lines as it needs above the first button.
    void SetInstruction(const QString& text);
    void LayoutControls();

    std::unique_ptr<Ui::Template136> m_ui;
    QPixmap m_volumeImage;
    QPixmap m_deviceImage;
    int m_instructionHeight = -1;
};

// The first character of a drive letter as a signed 8-bit value, 0 without a letter: the Undelete list's order.
bool DriveLetterLess(const std::string& a, const std::string& b);
