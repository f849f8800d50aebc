// The panel below the start page's buttons: the version line, the web and support links and the update button.
#pragma once

#include "app/controls/colorfuldialog.h"
#include "app/controls/coolbuttonbackground.h"

#include <memory>

namespace Ui {
class Template134;
}
class CCoolButton;
class CHyperLink;

class CAboutPanelDlg : public CColorfulDialog {
    Q_OBJECT
public:
    explicit CAboutPanelDlg(QWidget* parent = nullptr);
    ~CAboutPanelDlg() override;

    static QColor FrameColor() { return QColor(68, 114, 173); }

    CHyperLink* GetLink(int id) const;
    CCoolButton* GetUpdateButton() const;

    // The update button (1008): checks for a newer version; tells the user when there is none.
    void OnCheckUpdate();
    // The Setting button (1010, hidden): the volume-discovery switches.
    void OnSetting();

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::Template134> m_ui;
    CCoolButtonBackground m_updateSkin;
};
