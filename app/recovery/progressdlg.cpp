/*
 * Runs a job on the calling thread while a modal dialog shows its progress. Run stores the job and
 * enters DoModal; OnInitDialog shows the window, calls the job and ends the dialog once the job
 * returns. Meanwhile the job calls back into SetMaxValue, SetValue and IsCanceled, and SetValue
 * delivers the waiting events that keep the window alive. The free functions fit 64-bit ranges
 * into a bar's int range and can serve other bars too.
 */
#include "app/recovery/progressdlg.h"

#include "app/controls/messageboxids.h"
#include "app/session/globalparamtable.h"
#include "platform/stringtable.h"

#include "ui_146.h"
#include "resources/stringids.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

#include <climits>

namespace {


// The scale is kept on the bar itself as dynamic properties, so the functions below need no state
// of their own. A bar that never got a range reads as shift 0, which means unscaled.
const char* const kShiftProperty = "vardamoRangeShift";
const char* const kMaximumProperty = "vardamoRangeMaximum";

int Shift(const QProgressBar* bar)
{
    return bar->property(kShiftProperty).toInt();
}

}  // namespace

// Halves the maximum until it fits an int and remembers how often. For 4294967296 one halving
// gives 2147483648, still one too many, so the shift becomes 2 and the bar runs to 1073741824.
void SetProgressRange(QProgressBar* bar, uint64_t maximum)
{
    if (bar == nullptr)
        return;
    int shift = 0;
    while ((maximum >> shift) > static_cast<uint64_t>(INT_MAX))
        ++shift;
    bar->setProperty(kShiftProperty, shift);
    bar->setProperty(kMaximumProperty, QVariant::fromValue<qulonglong>(maximum));
    bar->setRange(0, static_cast<int>(maximum >> shift));
}

// Must use the shift of the last SetProgressRange: with shift 2, position 2147483648 becomes
// 536870912, half of that bar. A position past the end is held at the maximum, since QProgressBar
// ignores values outside its range.
void SetProgressPosition(QProgressBar* bar, uint64_t position)
{
    if (bar == nullptr)
        return;
    const uint64_t scaled = position >> Shift(bar);
    bar->setValue(scaled > static_cast<uint64_t>(bar->maximum()) ? bar->maximum() : static_cast<int>(scaled));
}

uint64_t GetProgressMaximum(const QProgressBar* bar)
{
    return bar != nullptr ? bar->property(kMaximumProperty).toULongLong() : 0;
}

void BeginProgressBar(QProgressBar* bar)
{
    if (bar != nullptr)
        bar->setValue(0);
}

// QProgressBar ignores a value it already has; stepping one back first makes the final call a real
// change even on a full bar.
void EndProgressBar(QProgressBar* bar)
{
    if (bar != nullptr) {
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
    }
}

CProgressDlg::CProgressDlg(QWidget* parent) : CColorfulDialog(146, parent)
{
    // A caption and a frame, but no system menu and so no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template146>();
    m_ui->setupUi(this);
    setFixedSize(size());
}

QProgressBar* CProgressDlg::GetBar() const
{
    return m_ui ? m_ui->c1010 : nullptr;
}

// Returns after the job has finished. The result is true even for a cancelled job, so it says
// nothing about the outcome.
bool CProgressDlg::Run(ProgressJob job, void* parameter, const std::string& caption, bool marquee)
{
    m_job = job;
    m_parameter = parameter;
    m_caption = caption;
    m_bMarquee = marquee;
    // The job's reports deliver waiting events: the state is busy meanwhile.
    CGlobalParamTable::CBusyScope busy(GetGlobalParams());
    DoModal();
    return true;
}

bool CProgressDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    m_marqueeCell = 0;
    if (m_bMarquee) {
        GetBar()->hide();
        m_timer.start(kMarqueePeriodMs, this);
    } else {
        GetBar()->show();
    }
    // Cleared for each run, so a request from an earlier job does not stop this one.
    m_bCancelRequested = false;
    // The null check lets the dialog grow and gain its button once, even if it is run again.
    if (m_bCancellable && m_pCancel == nullptr) {
        // Room for the button below the bar, at the right.
        const QRect bar = GetBar()->geometry();
        constexpr int kButtonWidth = 90;
        constexpr int kButtonHeight = 26;
        setFixedSize(width(), height() + kButtonHeight + 8);
        m_pCancel = new QPushButton(QString::fromStdString(plat::LoadString(kTextCancel)), this);
        // QRect::right() is the last pixel inside, hence the + 1: a bar from x 20 with width 300
        // has right() 319, so the button starts at 230 and ends flush with the bar.
        m_pCancel->setGeometry(bar.right() + 1 - kButtonWidth, bar.bottom() + 1 + 8, kButtonWidth, kButtonHeight);
        connect(m_pCancel, &QPushButton::clicked, this, [this] {
            m_bCancelRequested = true;
            m_pCancel->setEnabled(false);
        });
        m_pCancel->show();
    }
    CenterWindow();
    setWindowTitle(QString::fromStdString(m_caption));
    // The job runs before this method returns, so the window has to be made visible here.
    show();
    if (m_bMarquee)
        update();
    if (m_job != nullptr)
        m_job(this, m_parameter);
    m_timer.stop();
    EndDialog(IDOK);
    return true;
}

void CProgressDlg::OnCancel()
{
    // Escape does not stop a job.
}

// Refuses close requests from the window system, so the dialog cannot vanish under a running job.
void CProgressDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void CProgressDlg::SetMaxValue(uint64_t maximum)
{
    if (GetBar() != nullptr)
        SetProgressRange(GetBar(), maximum);
    m_maximum = maximum;
    m_lastPercent = 0;
}

// With the bar shown, a report within the same whole percent returns before painting or delivering
// events. For a maximum of 1000, positions 10 to 19 all give 1, so just the first of them does any
// work. In marquee mode the bar is hidden and each call delivers events, which lets the timer move
// the marquee.
void CProgressDlg::SetValue(uint64_t position)
{
    QProgressBar* bar = GetBar();
    if (bar != nullptr && !bar->isHidden()) {
        const int32_t percent =
            m_maximum == 0 ? 0 : static_cast<int32_t>(static_cast<double>(position) * 100.0 / double(m_maximum));
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        SetProgressPosition(bar, position);
        repaint();
    }
    PumpMessages();
}

void CProgressDlg::BeginProgress()
{
    BeginProgressBar(GetBar());
}

void CProgressDlg::EndProgress()
{
    EndProgressBar(GetBar());
}

// A request is merely recorded; the job has to ask here and return by itself.
bool CProgressDlg::IsCanceled()
{
    return m_bCancelRequested || IsDialogCanceled(*this);
}

// Handlers run here while the job is still on the call stack, so they can re-enter application
// code; the busy scope in Run covers that time.
void CProgressDlg::PumpMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CProgressDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId()) {
        // Counts on without a limit; paintEvent wraps it, since the number of cells depends on the
        // band's width.
        ++m_marqueeCell;
        update();
        return;
    }
    CColorfulDialog::timerEvent(event);
}

// Leaves 20 pixels at each side and centres the band vertically: a client width of 340 gives 300.
// At 40 or less the width is not positive, and paintEvent draws no band.
QRect CProgressDlg::MarqueeBand(const QSize& client)
{
    return QRect(20, (client.height() - kBandHeight) / 2, client.width() - 40, kBandHeight);
}

void CProgressDlg::paintEvent(QPaintEvent* event)
{
    CColorfulDialog::paintEvent(event);
    QProgressBar* bar = GetBar();
    if (bar == nullptr || !bar->isHidden())
        return;
    const QRect band = MarqueeBand(size());
    if (band.width() <= 0)
        return;
    // Drawn off screen and copied in one block.
    QImage image(band.size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        const int count = band.width() / kCellWidth;
        // Half of the width left over by whole cells, so that the row of cells sits centred.
        const int margin = (band.width() - count * kCellWidth) / 2;
        p.fillRect(image.rect(), QColor(128, 128, 128));
        if (m_marqueeCell >= count)
            m_marqueeCell = 0;
        if (count > 0)
            p.fillRect(QRect(margin + m_marqueeCell * kCellWidth, 5, kCellWidth, band.height() - 10),
                       QColor(0, 200, 0));
        // Dark top and left edges with light bottom and right ones make the band look sunken.
        const int r = band.width() - 1;
        const int b = band.height() - 1;
        p.setPen(Qt::black);
        p.drawLine(0, 0, r, 0);
        p.drawLine(0, 0, 0, b);
        p.setPen(Qt::white);
        p.drawLine(0, b, r, b);
        p.drawLine(r, 0, r, b);
    }
    QPainter painter(this);
    painter.drawImage(band.topLeft(), image);
}
