/*
 * Searches the browser's folders for the next file whose name matches a wildcard pattern, and
 * selects it in the tree and the list. OnInitDialog takes the folder order once; each OnFindNext
 * reads the controls, then calls FindInFolder from the selected folder to the end and again from
 * the first folder back to it. The position lives in the browser's selection, so the next search
 * continues from wherever the user or the last hit left it.
 */
#include "app/browser/findfiledlg.h"

#include "app/controls/darkbutton.h"
#include "app/browser/filebrowsewnd.h"
#include "app/controls/messageboxids.h"
#include "kernel/base/debugtrace.h"
#include "kernel/fs/knodetree.h"
#include "kernel/base/namehelpers.h"
#include "resources/stringids.h"

#include "ui_159.h"

#include <algorithm>

namespace {

// Both mask bits must be set, because attributes and name are relied on only when the record marks
// them as present; one bit alone fails the comparison.
bool IsFileRecord(const tagFileNode* r)
{
    return r != nullptr && (r->u16FieldMask & (kFieldAttributes | kFieldName)) == (kFieldAttributes | kFieldName) &&
           (r->u16Attributes & kAttrDirectory) == 0;
}

// A missing node, record or name gives an empty string, so the result can go to Matches without a
// null test.
const char* NameOf(const tagTreeNode* node)
{
    return node != nullptr && node->pRecord != nullptr && node->pRecord->pName != nullptr ? node->pRecord->pName : "";
}

}  // namespace

CFindFileDlg::CFindFileDlg(QWidget* parent, CFileBrowseWnd* browser) : CColorfulDialog(159, parent), m_pBrowser(browser)
{
}

CFindFileDlg::~CFindFileDlg() = default;

void CFindFileDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template159>();
    m_ui->setupUi(this);
    m_ui->c1->setDefault(true);
    connect(m_ui->c1, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

void CFindFileDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_strPattern = m_ui->c1029->text().toStdString();
        m_bMatchCase = m_ui->c1030->isChecked();
        m_bMatchWord = m_ui->c1031->isChecked();
    } else {
        m_ui->c1029->setText(QString::fromStdString(m_strPattern));
        m_ui->c1030->setChecked(m_bMatchCase);
        m_ui->c1031->setChecked(m_bMatchWord);
    }
}

bool CFindFileDlg::OnInitDialog()
{
    // The list holds plain node pointers taken at opening, so the tree must not be rebuilt while
    // the dialog uses them.
    if (m_pBrowser != nullptr)
        m_Folders = m_pBrowser->GetFileTreeCtrl()->FoldersInPreOrder();
    CColorfulDialog::OnInitDialog();
    CenterWindow();
    return true;
}

// Runs a search in place of the base class's OK handling, so the default button can be pressed
// repeatedly.
void CFindFileDlg::OnOK()
{
    OnFindNext();
}

bool CFindFileDlg::Matches(const char* name) const
{
    return WildcardMatch(name, m_strPattern, m_bMatchCase);
}

bool CFindFileDlg::OnFindNext()
{
    UpdateData(true);
    // Without whole-word matching, "abc" becomes "*abc*", while "a*.txt" already has a star and
    // stays as typed. The result is written back to the edit field, so the next search finds the
    // stars and does not add more.
    if (!m_bMatchWord && m_strPattern.find('*') == std::string::npos) {
        m_strPattern = "*" + m_strPattern + "*";
        UpdateData(false);
    }
    if (m_pBrowser == nullptr || m_Folders.empty())
        return false;
    CFileTreeCtrl* tree = m_pBrowser->GetFileTreeCtrl();
    m_nRowAtStart = m_pBrowser->GetFileListCtrl()->GetFirstSelectedRow();
    auto found = std::find(m_Folders.begin(), m_Folders.end(), tree->GetSelectedNode());
    size_t start = 0;
    if (found == m_Folders.end())
        DebugTrace("Cannot find the selected item from tree.\n");
    else
        start = static_cast<size_t>(found - m_Folders.begin());
    for (size_t i = start; i < m_Folders.size(); ++i) {
        if (FindInFolder(i, false))
            return true;
    }
    // The starting folder is included again because the first pass covered only the rows after its
    // selection. With five folders and start 2, the order is 2, 3, 4, then 0, 1, 2.
    for (size_t i = 0; i <= start; ++i) {
        if (FindInFolder(i, true))
            return true;
    }
    MessageBoxIds(this, kIdsNotFound, 0, MB_ICONINFORMATION);
    return false;
}

bool CFindFileDlg::FindInFolder(size_t position, bool wrapped)
{
    if (m_pBrowser == nullptr || position >= m_Folders.size())
        return false;
    tagTreeNode* folder = m_Folders[position];
    CFileTreeCtrl* tree = m_pBrowser->GetFileTreeCtrl();
    CFileListCtrl* list = m_pBrowser->GetFileListCtrl();
    KNodeTree* nodes = tree->GetNodeTree();
    if (nodes == nullptr)
        return false;
    // A folder that is not selected has no rows in the list, so its children are tested in the
    // node tree, and the selection moves only on a hit.
    if (folder != tree->GetSelectedNode()) {
        const tagTreeNode* hit = nullptr;
        // Caps the walk at the node count plus one, so a sibling chain that loops still ends.
        uint64_t budget = static_cast<uint64_t>(nodes->GetNodeCount()) + 1;
        for (tagTreeNode* c = nodes->GetFirstChild(folder); c != nullptr && budget-- > 0; c = nodes->GetNextSibling(c)) {
            if (IsFileRecord(c->pRecord) && Matches(NameOf(c))) {
                hit = c;
                break;
            }
        }
        if (hit == nullptr)
            return false;
        // Selecting the folder fills the list with its files, so this must come before the search
        // for the hit's row.
        tree->SelectNode(folder);
        for (int row = 0; row < list->GetRowCount(); ++row) {
            if (list->GetRowNode(row) == hit) {
                list->SelectOnlyRow(row);
                break;
            }
        }
        return true;
    }
    const int selected = list->GetFirstSelectedRow();
    // Continues below the selection: with row 3 selected the first pass starts at row 4. With
    // nothing selected, or when wrapped, it starts at row 0.
    const int first = (wrapped || selected < 0) ? 0 : selected + 1;
    for (int row = first; row < list->GetRowCount(); ++row) {
        // The row selected when the search began does not count as a new find, so if it is the
        // sole match the user gets the not-found message.
        if (wrapped && row == m_nRowAtStart)
            continue;
        if (Matches(NameOf(list->GetRowNode(row)))) {
            list->SelectOnlyRow(row);
            return true;
        }
    }
    return false;
}
