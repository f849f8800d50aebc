// The start page (main page 0): a picture, four large buttons that choose the recovery module, a hidden wizard
// button, a picture in the bottom-right corner and the about panel. A button only posts WM_STARTPAGE_MODULE with
// its id to the main window.
#pragma once

#include "app/shell/aboutpaneldlg.h"
#include "app/controls/colorfulpage.h"
#include "app/controls/coolbuttonbackground.h"

#include <QImage>

#include <array>
#include <memory>

namespace Ui {
class Template101;
}
class CCoolButton;

class CStartPageDlg : public CColorfulPage {
    Q_OBJECT
public:
    static constexpr int kFirstButtonId = 1003;  // 1003-1006 the modules, 1007 the wizard
    static constexpr int kButtonCount = 5;

    explicit CStartPageDlg(QWidget* parent = nullptr);
    ~CStartPageDlg() override;

    CAboutPanelDlg* GetAboutPanel() { return &m_aboutPanel; }
    CCoolButton* GetButton(int id) const;
    // Places the five buttons from the current sizes.
    void LayoutButtons();
    void RepaintButtons();
    void RepaintWizardButton();

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The gap between picture, buttons and panel: a third of the height they leave.
    int Gap() const;
    void PlaceAboutPanel();
    void OnModuleButton(int id);

    CAboutPanelDlg m_aboutPanel;
    QImage m_picture;
    QImage m_corner;
    QSize m_pictureSize;
    std::array<CCoolButtonBackground, kButtonCount> m_skins;
    std::unique_ptr<Ui::Template101> m_ui;
};
