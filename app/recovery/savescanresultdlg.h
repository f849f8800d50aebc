// Asks where a scan result is to be saved: a path typed or chosen with the browse button. A bare file name or a
// relative path goes into the folder of saved results (and so appears on the resume page); one that would lead
// out of that folder is refused.
#pragma once

#include "app/controls/colorfuldialog.h"

#include <memory>
#include <string>

namespace Ui {
class Template175;
}

class CSaveScanResultDlg : public CColorfulDialog {
    Q_OBJECT
public:
    explicit CSaveScanResultDlg(QWidget* parent);
    ~CSaveScanResultDlg() override;

    // The path after OK: absolute.
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }

    void OnBrowse();
    // The absolute path of a typed one; empty when it is empty or leads out of the folder of saved results.
    static std::string ResolvePath(const std::string& typed);

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::unique_ptr<Ui::Template175> m_ui;
    std::string m_path;
};
