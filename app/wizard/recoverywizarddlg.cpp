/*
 * Steps the user through four page objects held in an array, one showing at a time. Next and Back
 * first ask the active page, which can refuse, and then move the index by one; Next on the last
 * page ends the dialog with IDOK. The current position is not stored here but asked of the array,
 * which finds it from the pages' visibility.
 */
#include "app/wizard/recoverywizarddlg.h"

#include "app/controls/darkbutton.h"
#include "app/controls/messageboxids.h"

#include "ui_177.h"


CRecoveryWizardDlg::CRecoveryWizardDlg(QWidget* parent)
    : CColorfulDialog(177, parent), m_pageDevice(this), m_pageSummary(this, &m_pageDevice)
{
}

CRecoveryWizardDlg::~CRecoveryWizardDlg() = default;

void CRecoveryWizardDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template177>();
    m_ui->setupUi(this);
    connect(m_ui->c1034, &QAbstractButton::clicked, this, [this] { OnBack(); });
    connect(m_ui->c1035, &QAbstractButton::clicked, this, [this] { OnNext(); });
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

CDarkButton* CRecoveryWizardDlg::GetButton(int id) const
{
    // Null when the control is missing or is no CDarkButton.
    return qobject_cast<CDarkButton*>(GetDlgItem(id));
}

bool CRecoveryWizardDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    DisableDefaultButtons(this);
    // Next and Back follow this order, and the last page added is the one where Next ends the
    // wizard.
    for (CWizardPage* page : std::initializer_list<CWizardPage*>{&m_pageWelcome, &m_pageDevice, &m_pageDeepScan,
                                                                 &m_pageSummary}) {
        page->Create(this);
        AddPage(page);
    }
    SetActivePageAt(0);
    CenterWindow();
    LayoutPages();
    m_ui->c1034->hide();
    return true;
}

void CRecoveryWizardDlg::OnOK()
{
}

void CRecoveryWizardDlg::resizeEvent(QResizeEvent* event)
{
    CColorfulDialog::resizeEvent(event);
    LayoutPages();
}

void CRecoveryWizardDlg::LayoutPages()
{
    QRect area = rect();
    // Before SetupTemplate there are no buttons to keep clear of. With Next's top at 400 the
    // bottom becomes 389, and as QRect counts its bottom row in, rows 390 to 399 stay free.
    if (m_ui)
        area.setBottom(m_ui->c1035->geometry().top() - 10 - 1);
    for (CWizardPage* page : m_pages.Views())
        page->setGeometry(area);
}

bool CRecoveryWizardDlg::AddPage(CWizardPage* page)
{
    m_pages.Add(page);
    return true;
}

bool CRecoveryWizardDlg::RemovePageAt(int index)
{
    return m_pages.RemoveAt(index);
}

bool CRecoveryWizardDlg::RemovePage(CWizardPage* page)
{
    return m_pages.Remove(page);
}

void CRecoveryWizardDlg::SetActivePageAt(int index)
{
    m_pages.ShowChosen(index, false);
}

void CRecoveryWizardDlg::SetActivePage(CWizardPage* page)
{
    m_pages.ShowChosen(m_pages.IndexOf(page), true);
}

void CRecoveryWizardDlg::RemoveAllPages()
{
    m_pages.RemoveAll();
}

CWizardPage* CRecoveryWizardDlg::GetActivePage()
{
    return m_pages.Active();
}

int CRecoveryWizardDlg::GetActiveIndex()
{
    return m_pages.ActiveIndex();
}

void CRecoveryWizardDlg::ClickNext()
{
    // Queued, so a page can call this from its own handler and return from it before the pages
    // change.
    QMetaObject::invokeMethod(this, [this] { OnNext(); }, Qt::QueuedConnection);
}

void CRecoveryWizardDlg::ClickBack()
{
    QMetaObject::invokeMethod(this, [this] { OnBack(); }, Qt::QueuedConnection);
}

void CRecoveryWizardDlg::OnBack()
{
    CWizardPage* page = GetActivePage();
    if (page == nullptr || !page->OnWizardBack())
        return;
    const int index = GetActiveIndex() - 1;
    if (index < 0)
        return;
    SetActivePageAt(index);
    // The first page has nothing to go back to; OnNext brings the button back.
    if (index == 0)
        m_ui->c1034->hide();
}

void CRecoveryWizardDlg::OnNext()
{
    CWizardPage* page = GetActivePage();
    if (page == nullptr || !page->OnWizardNext())
        return;
    const int index = GetActiveIndex();
    // With four pages, index 2 leads to page 3, while index 3 gives 4 and ends the wizard.
    if (index + 1 >= GetPageCount())
        EndDialog(IDOK);
    else
        SetActivePageAt(index + 1);
    m_ui->c1034->setAttribute(Qt::WA_ShowWithoutActivating);
    m_ui->c1034->show();
}
