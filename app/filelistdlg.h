// The found-files page (recovery page 3): the tree and the list of the files found.
#pragma once

#include "app/colorfulpage.h"

class CFileListDlg : public CColorfulPage {
    Q_OBJECT
public:
    explicit CFileListDlg(QWidget* parent = nullptr);

    // Empties the browser: every item of the folder tree, every row of the file list, and the list's content.
    void ResetBrowser();
};
