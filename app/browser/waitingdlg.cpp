/*
 * Shows one message built from template 173; GetMessageStatic returns null until SetupTemplate has
 * created the widgets.
 */
#include "app/browser/waitingdlg.h"

#include "ui_173.h"

CWaitingDlg::CWaitingDlg(QWidget* parent) : CColorfulDialog(173, parent)
{
}

CWaitingDlg::~CWaitingDlg() = default;

void CWaitingDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template173>();
    m_ui->setupUi(this);
    setWindowTitle(QString());
}

QLabel* CWaitingDlg::GetMessageStatic() const
{
    return m_ui ? m_ui->c1022 : nullptr;
}
