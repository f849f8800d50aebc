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
    // The tests of a filter as the dialog shows them (sizes in KB, dates at 00:00 of their day).
    struct tagChoice {
        bool bByName = false;
        bool bBySize = false;
        bool bByDate = false;
        std::string strPattern;
        uint64_t u64MinSize = 0;
        uint64_t u64MaxSize = 0;
        uint64_t u64From = 0;
        uint64_t u64To = 0;
        uint32_t u32DateKind = 0;
    };

    explicit CAdvancedFilterDlg(QWidget* parent);
    ~CAdvancedFilterDlg() override;

    // Undelete Recovery shows deleted entries only: the two state boxes are hidden.
    void SetUndeleteMode(bool on) { m_bUndeleteMode = on; }
    void SetShowDeleted(bool on) { m_bShowDeleted = on; }
    void SetShowNormal(bool on) { m_bShowNormal = on; }
    // Opens with these tests filled in (the filter in force).
    void SetChoice(const tagChoice& choice);
    const tagChoice& GetChoice() const { return m_choice; }

    bool GetByName() const { return m_choice.bByName; }
    bool GetBySize() const { return m_choice.bBySize; }
    bool GetByDate() const { return m_choice.bByDate; }
    bool GetShowDeleted() const { return m_bShowDeleted; }
    bool GetShowNormal() const { return m_bShowNormal; }
    bool GetUseFilter() const { return m_bUseFilter; }
    const std::string& GetPatternText() const { return m_choice.strPattern; }
    // Sizes in KB.
    uint64_t GetMinSize() const { return m_choice.u64MinSize; }
    uint64_t GetMaxSize() const { return m_choice.u64MaxSize; }
    uint32_t GetDateKind() const { return m_choice.u32DateKind; }
    // FILETIMEs of the picked days, 00:00 (no zone applied).
    uint64_t GetFrom() const { return m_choice.u64From; }
    uint64_t GetTo() const { return m_choice.u64To; }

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
    tagChoice m_choice;
    bool m_bShowDeleted = true;
    bool m_bShowNormal = true;
    bool m_bUndeleteMode = false;
    bool m_bUseFilter = true;
    bool m_bExchangeFailed = false;
};
