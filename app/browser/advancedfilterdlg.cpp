/*
 * Lets the user edit the tests of a file filter and hands them back as plain values. The caller
 * fills in the current values before the dialog opens; DoDataExchange then moves them between the
 * members and the controls in both directions. OnOK reads the controls, refuses sizes that don't
 * parse, and normalises the pattern and the switches before it closes the dialog. The getters
 * therefore hold the user's final choice only after the dialog ended with OK.
 */
#include "app/browser/advancedfilterdlg.h"

#include "app/controls/darkbutton.h"
#include "app/controls/messageboxids.h"
#include "platform/stringtable.h"
#include "platform/timeconv.h"
#include "resources/stringids.h"

#include "ui_172.h"

#include <QScrollBar>

namespace {

constexpr uint32_t kPresetCount = 5;
// The largest size in KB whose byte count still fits.
constexpr uint64_t kMaxSizeKb = UINT64_MAX / 1024;

bool ParseKb(const QString& text, uint64_t& value)
{
    bool ok = false;
    qulonglong parsed = text.trimmed().toULongLong(&ok, 10);
    // The upper bound lets a caller multiply the result by 1024 without overflow. On failure the
    // caller's value stays as it was.
    if (!ok || parsed > kMaxSizeKb)
        return false;
    value = parsed;
    return true;
}

uint64_t DateToFileTime(const QDate& date)
{
    uint64_t fileTime = 0;
    plat::CalendarTime day{date.year(), date.month(), date.day(), 0, 0, 0, 0};
    plat::CalendarToFileTime(day, fileTime);
    return fileTime;
}

QDate FileTimeToDate(uint64_t fileTime)
{
    // Zero stands for no date yet. The box needs a real day, so 1 January 1970 is shown, and OK
    // then stores that day instead of 0.
    if (fileTime == 0)
        return QDate(1970, 1, 1);
    plat::CalendarTime day = plat::FileTimeToCalendar(fileTime);
    return QDate(day.year, day.month, day.day);
}

}  // namespace

CAdvancedFilterDlg::CAdvancedFilterDlg(QWidget* parent) : CColorfulDialog(172, parent)
{
}

CAdvancedFilterDlg::~CAdvancedFilterDlg() = default;

void CAdvancedFilterDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template172>();
    m_ui->setupUi(this);
    m_ui->c1->setDefault(true);
    connect(m_ui->c1, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_ui->c1021, &QAbstractButton::clicked, this, [this] { EnableFilterControls(true); });
    connect(m_ui->c1022, &QAbstractButton::clicked, this, [this] { EnableFilterControls(false); });
    // The arrows of a size box: a scroll bar whose own position never moves.
    for (QScrollBar* bar : {m_ui->c1013, m_ui->c1014}) {
        // The middle position leaves room for one step either way, and the handler below puts the
        // slider back there before Qt turns its position into the value.
        bar->setRange(0, 2);
        bar->setValue(1);
        const bool maximum = bar == m_ui->c1014;
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, maximum](int action) {
            if (action == QAbstractSlider::SliderSingleStepSub || action == QAbstractSlider::SliderSingleStepAdd)
                OnSizeStep(maximum, action == QAbstractSlider::SliderSingleStepSub);
            bar->setSliderPosition(1);
        });
    }
}

void CAdvancedFilterDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        // Cleared on each read, or one bad number would block every later OK.
        m_bExchangeFailed = false;
        m_choice.bByName = m_ui->c1010->isChecked();
        m_choice.bBySize = m_ui->c1011->isChecked();
        m_choice.bByDate = m_ui->c1012->isChecked();
        m_bShowDeleted = m_ui->c1016->isChecked();
        m_bShowNormal = m_ui->c1019->isChecked();
        m_choice.strPattern = m_ui->c1020->currentText().toStdString();
        // A minimum that fails skips the maximum, which keeps its old value; the remaining
        // controls are read all the same, and OnOK looks at the flag.
        if (!ParseKb(m_ui->c1030->text(), m_choice.u64MinSize) || !ParseKb(m_ui->c1031->text(), m_choice.u64MaxSize))
            m_bExchangeFailed = true;
        m_choice.u64From = DateToFileTime(m_ui->c1017->date());
        m_choice.u64To = DateToFileTime(m_ui->c1018->date());
        m_bUseFilter = m_ui->c1021->isChecked();
    } else {
        m_ui->c1010->setChecked(m_choice.bByName);
        m_ui->c1011->setChecked(m_choice.bBySize);
        m_ui->c1012->setChecked(m_choice.bByDate);
        m_ui->c1016->setChecked(m_bShowDeleted);
        m_ui->c1019->setChecked(m_bShowNormal);
        m_ui->c1020->setCurrentText(QString::fromStdString(m_choice.strPattern));
        m_ui->c1030->setText(QString::number(m_choice.u64MinSize));
        m_ui->c1031->setText(QString::number(m_choice.u64MaxSize));
        m_ui->c1017->setDate(FileTimeToDate(m_choice.u64From));
        m_ui->c1018->setDate(FileTimeToDate(m_choice.u64To));
        m_ui->c1021->setChecked(m_bUseFilter);
        m_ui->c1022->setChecked(!m_bUseFilter);
    }
}

bool CAdvancedFilterDlg::OnInitDialog()
{
    if (m_bUndeleteMode) {
        m_ui->c1016->hide();
        m_ui->c1019->hide();
    }
    m_ui->c1015->clear();
    m_ui->c1015->addItem(QString::fromStdString(plat::LoadString(kIdsCreated)));
    m_ui->c1015->addItem(QString::fromStdString(plat::LoadString(kIdsModified)));
    m_ui->c1020->clear();
    for (uint32_t i = 0; i < kPresetCount; ++i)
        m_ui->c1020->addItem(QString::fromStdString(plat::LoadString(kIdsFirstPreset + i)));
    CColorfulDialog::OnInitDialog();
    // The date kind isn't part of DoDataExchange, so it is set here and read in OnOK. With two
    // entries, 1 stays 1 and 5 falls back to 0.
    m_ui->c1015->setCurrentIndex(m_choice.u32DateKind < static_cast<uint32_t>(m_ui->c1015->count())
                                     ? static_cast<int>(m_choice.u32DateKind)
                                     : 0);
    EnableFilterControls(true);
    CenterWindow();
    return true;
}

void CAdvancedFilterDlg::SetChoice(const tagChoice& choice)
{
    m_choice = choice;
    // Clamped to what ParseKb accepts, so that a value the dialog itself filled in can't make OK
    // fail.
    m_choice.u64MinSize = std::min(choice.u64MinSize, kMaxSizeKb);
    m_choice.u64MaxSize = std::min(choice.u64MaxSize, kMaxSizeKb);
}

void CAdvancedFilterDlg::EnableFilterControls(bool enable)
{
    for (QWidget* control : {static_cast<QWidget*>(m_ui->c1010), static_cast<QWidget*>(m_ui->c1011),
                             static_cast<QWidget*>(m_ui->c1012), static_cast<QWidget*>(m_ui->c1016),
                             static_cast<QWidget*>(m_ui->c1019), static_cast<QWidget*>(m_ui->c1020),
                             static_cast<QWidget*>(m_ui->c1030), static_cast<QWidget*>(m_ui->c1031),
                             static_cast<QWidget*>(m_ui->c1015), static_cast<QWidget*>(m_ui->c1017),
                             static_cast<QWidget*>(m_ui->c1018)})
        control->setEnabled(enable);
}

void CAdvancedFilterDlg::OnSizeStep(bool maximum, bool up)
{
    uint64_t& value = maximum ? m_choice.u64MaxSize : m_choice.u64MinSize;
    if (up) {
        // Both ends stop rather than wrap: 0 stays 0 on the way down, and the cap stays on the way
        // up.
        if (value < kMaxSizeKb)
            ++value;
    } else if (value > 0) {
        --value;
    }
    (maximum ? m_ui->c1031 : m_ui->c1030)->setText(QString::number(value));
}

void CAdvancedFilterDlg::OnOK()
{
    UpdateData(true);
    if (m_bExchangeFailed) {
        MessageBoxIds(this, kIdsBadParameter, 0, MB_ICONERROR);
        return;
    }
    // An empty selection is index -1, which becomes kind 0.
    m_choice.u32DateKind = static_cast<uint32_t>(std::max(0, m_ui->c1015->currentIndex()));
    if (m_bUseFilter) {
        // A bare word is searched anywhere in the name: "report" becomes "*report*". Text with a
        // star or a separator is taken as written, so "*.doc" and "a;b" stay.
        if (!m_choice.strPattern.empty() && m_choice.strPattern.find_first_of("*;,") == std::string::npos)
            m_choice.strPattern = "*" + m_choice.strPattern + "*";
    } else {
        // Without a filter all tests are switched off and both states are shown. In undelete mode
        // the state switches stay as they are, since their boxes are hidden there.
        m_choice.bByName = m_choice.bBySize = m_choice.bByDate = false;
        m_choice.strPattern.clear();
        if (!m_bUndeleteMode)
            m_bShowNormal = m_bShowDeleted = true;
    }
    EndDialog(IDOK);
}
