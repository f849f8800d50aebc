/*
 * Creates the controls of template 137 in SetupTemplate and connects no signals; the base class
 * does the rest.
 */
#include "app/recovery/lostpartitiondlg.h"

#include "app/controls/darkbutton.h"

#include "ui_137.h"

CLostPartitionDlg::CLostPartitionDlg(QWidget* parent) : CColorfulPage(137, parent)
{
}

CLostPartitionDlg::~CLostPartitionDlg() = default;

void CLostPartitionDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template137>();
    m_ui->setupUi(this);
}
