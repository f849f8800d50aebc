// The candidate page (recovery page 2): the file systems a scan found, ranked.
#pragma once

#include "app/colorfulpage.h"

class CFileSystemScoreDlg : public CColorfulPage {
    Q_OBJECT
public:
    explicit CFileSystemScoreDlg(QWidget* parent = nullptr);
};
