/*
 * Takes one dialog object through opening, ending and opening again. Create and DoModal both run
 * BuildWindow and then OnInitDialog, and m_bWindow refuses a second start while the first lasts.
 * The controls are built once and kept, so on reopening the default OnInitDialog only puts the
 * values into them again. Qt's accept and reject are passed to the virtual OnOK and OnCancel,
 * whose defaults close through EndDialog.
 */
#include "app/controls/dialogbase.h"

#include "app/controls/messageboxids.h"
#include "app/controls/subclassedcontrol.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

CDialogBase::CDialogBase(uint32_t templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId)
{
    // A dialog never ends the program by closing.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void CDialogBase::SetupTemplate()
{
}

void CDialogBase::DoDataExchange(bool)
{
}

bool CDialogBase::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialogBase::BuildWindow()
{
    if (!m_bBuilt) {
        SetupTemplate();
        m_bBuilt = true;
        // Runs after SetupTemplate, since the controls do not exist before it, and once per
        // object; controls nested deeper than direct children are not reached.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (auto* control = dynamic_cast<ISubclassedControl*>(child))
                control->PreSubclassWindow();
        }
    }
    m_bWindow = true;
    // Left over from an earlier run, this flag would make DoModal skip its loop.
    m_bEnded = false;
}

bool CDialogBase::Create(QWidget* parent)
{
    if (m_bWindow)
        return false;
    if (parent != nullptr)
        setParent(parent, Qt::Widget);
    else
        setParent(nullptr, Qt::Dialog);
    hide();
    BuildWindow();
    OnInitDialog();
    return true;
}

int CDialogBase::DoModal()
{
    if (m_bWindow)
        return -1;
    setWindowModality(Qt::ApplicationModal);
    BuildWindow();
    OnInitDialog();
    if (!m_bEnded) {
        m_bInLoop = true;
        exec();
        m_bInLoop = false;
    }
    hide();
    m_bWindow = false;
    return m_result;
}

void CDialogBase::EndDialog(int result)
{
    m_result = result;
    m_bEnded = true;
    // Only a modal run has a loop for done() to leave. A modeless dialog is just hidden, and
    // HasWindow() stays true until DestroyWindow.
    if (m_bInLoop) {
        done(result);
    } else {
        setResult(result);
        hide();
    }
}

void CDialogBase::DestroyWindow()
{
    hide();
    m_bWindow = false;
}

QWidget* CDialogBase::GetDlgItem(int id) const
{
    return findChild<QWidget*>(QString("c%1").arg(id), Qt::FindDirectChildrenOnly);
}

bool CDialogBase::UpdateData(bool saveAndValidate)
{
    DoDataExchange(saveAndValidate);
    return true;
}

void CDialogBase::CenterWindow(QWidget* over)
{
    if (over == nullptr)
        over = parentWidget();
    QRect area;
    if (over != nullptr) {
        QWidget* window = over->window();
        area = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty())
        return;
    // The frame, title bar included, is what gets centred, because move() places a window by its
    // frame's corner.
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void CDialogBase::DisableDefaultButtons(QWidget* widget)
{
    for (QPushButton* button : widget->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void CDialogBase::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialogBase::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialogBase::accept()
{
    OnOK();
}

void CDialogBase::reject()
{
    OnCancel();
}
