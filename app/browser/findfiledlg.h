// "Find files": finds the next file whose name matches a pattern, folder by folder through the browser's folder
// tree from the selected folder on, wrapping round to the first folder, and selects it in the browser.
#pragma once

#include "app/controls/colorfuldialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class Template159;
}

class CFileBrowseWnd;
struct tagTreeNode;

class CFindFileDlg : public CColorfulDialog {
    Q_OBJECT
public:
    CFindFileDlg(QWidget* parent, CFileBrowseWnd* browser);
    ~CFindFileDlg() override;

    void SetPatternText(const std::string& text) { m_strPattern = text; }
    const std::string& GetPatternText() const { return m_strPattern; }
    void SetMatchCase(bool on) { m_bMatchCase = on; }
    void SetMatchWord(bool on) { m_bMatchWord = on; }

    // Find Next: true when a file was found and selected.
    bool OnFindNext();
    // Looks in the folder at that position of the folder list; true when it selected a file there.
    bool FindInFolder(size_t position, bool wrapped);
    const std::vector<tagTreeNode*>& GetFolderList() const { return m_Folders; }

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    bool Matches(const char* name) const;

    std::unique_ptr<Ui::Template159> m_ui;
    CFileBrowseWnd* m_pBrowser;
    std::vector<tagTreeNode*> m_Folders;
    std::string m_strPattern;
    bool m_bMatchCase = false;
    bool m_bMatchWord = false;
    int m_nRowAtStart = -1;  // the list's selected row when Find Next was pressed
};
