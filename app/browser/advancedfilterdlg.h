// "Advanced filter": the name patterns, the size range in KB, the creation or modification date range and the
// two state switches of the found-files filter. The page turns its values into a tagFileFilter.
#pragma once

#include "app/controls/colorfuldialog.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class Template172;
}

class CAdvancedFilterDlg : public CColorfulDialog {
    Q_OBJECT
public:
    explicit CAdvancedFilterDlg(QWidget* parent);
    ~CAdvancedFilterDlg() override;

    // Undelete Recovery shows deleted entries only: the two state boxes are hidden.
    void SetUndeleteMode(bool on) { m_bUndeleteMode = on; }
    void SetShowDeleted(bool on) { m_bShowDeleted = on; }
    void SetShowNormal(bool on) { m_bShowNormal = on; }

    bool GetByName() const { return m_bByName; }
    bool GetBySize() const { return m_bBySize; }
    bool GetByDate() const { return m_bByDate; }
    bool GetShowDeleted() const { return m_bShowDeleted; }
    bool GetShowNormal() const { return m_bShowNormal; }
    bool GetUseFilter() const { return m_bUseFilter; }
    const std::string& GetPatternText() const { return m_strPattern; }
    // Sizes in KB.
    uint64_t GetMinSize() const { return m_u64MinSize; }
    uint64_t GetMaxSize() const { return m_u64MaxSize; }
    uint32_t GetDateKind() const { return m_u32DateKind; }
    // FILETIMEs of the picked days, 00:00 (no zone applied).
    uint64_t GetFrom() const { return m_u64From; }
    uint64_t GetTo() const { return m_u64To; }

    // The arrows of the size boxes: up (true) adds 1, down takes 1 away unless the value is 0; the value then
    // replaces what the box holds.
    void OnSizeStep(bool maximum, bool up);
    // "Use filter" (true) enables the filter's controls, "Do not use filter" disables them.
    void EnableFilterControls(bool enable);

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::unique_ptr<Ui::Template172> m_ui;
    bool m_bByName = false;
    bool m_bBySize = false;
    bool m_bByDate = false;
    bool m_bShowDeleted = true;
    bool m_bShowNormal = true;
    std::string m_strPattern;
    uint64_t m_u64MinSize = 0;
    uint64_t m_u64MaxSize = 0;
    uint64_t m_u64From = 0;
    uint64_t m_u64To = 0;
    uint32_t m_u32DateKind = 0;
    bool m_bUndeleteMode = false;
    bool m_bUseFilter = true;
    bool m_bExchangeFailed = false;
};
