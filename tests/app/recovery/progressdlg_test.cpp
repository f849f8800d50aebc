// The progress dialog: its job runs inside its own opening, the waiting events are handled only from the job's
// reports (in bar mode only when the percent changes), only hiding the window cancels, and the marquee.
#include "apptestsupport.h"

#include "app/recovery/progressdlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// A job made of a function, handed through the parameter.
struct tagJob {
    CProgressDlg* dialog = nullptr;
    std::function<void(IProgress_Client*)> body;
};

uint32_t RunJob(IProgress_Client* client, void* parameter)
{
    static_cast<tagJob*>(parameter)->body(client);
    return 0;
}

void RunWith(CProgressDlg& dialog, std::function<void(IProgress_Client*)> body, bool marquee = false)
{
    tagJob job{&dialog, std::move(body)};
    EXPECT_TRUE(dialog.Run(&RunJob, &job, "Working...", marquee));
}

// Counts the events posted to it.
class CCounter : public QObject {
public:
    int delivered = 0;

protected:
    void customEvent(QEvent*) override { ++delivered; }
};

void Post(CCounter& counter)
{
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
}

TEST(ProgressDialog, RunsTheJobShownAndModalThenHides)
{
    CProgressDlg dialog(nullptr);
    bool ran = false;
    RunWith(dialog, [&](IProgress_Client* client) {
        ran = true;
        EXPECT_EQ(client, static_cast<IProgress_Client*>(&dialog));
        EXPECT_FALSE(dialog.isHidden());
        EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog.windowTitle(), "Working...");
        EXPECT_FALSE(dialog.GetBar()->isHidden());
        EXPECT_FALSE(client->IsCanceled());
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_EQ(dialog.result(), IDOK);
}

TEST(ProgressDialog, OnlyHidingTheWindowCancelsTheJob)
{
    CProgressDlg dialog(nullptr);
    RunWith(dialog, [&](IProgress_Client* client) {
        // Escape and closing do nothing to a running job.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &escape);
        dialog.close();
        EXPECT_FALSE(client->IsCanceled());
        // Something else hides the window; the job sees it once its next report has handled the events.
        QTimer::singleShot(0, &dialog, [&] { dialog.hide(); });
        client->SetMaxValue(100);
        EXPECT_FALSE(client->IsCanceled());
        client->SetValue(50);
        EXPECT_TRUE(client->IsCanceled());
    });
}

TEST(ProgressDialog, TheBarModeHandlesEventsOnlyWhenThePercentChanges)
{
    CProgressDlg dialog(nullptr);
    CCounter counter;
    RunWith(dialog, [&](IProgress_Client* client) {
        client->SetMaxValue(1000);
        client->BeginProgress();
        Post(counter);
        client->SetValue(10);  // 1%
        EXPECT_EQ(counter.delivered, 1);
        EXPECT_EQ(dialog.GetBar()->value(), 10);
        Post(counter);
        for (uint64_t v = 11; v < 20; ++v)
            client->SetValue(v);  // still 1%
        EXPECT_EQ(counter.delivered, 1);
        EXPECT_EQ(dialog.GetBar()->value(), 10);
        client->SetValue(20);  // 2%
        EXPECT_EQ(counter.delivered, 2);
        EXPECT_EQ(dialog.GetLastPercent(), 2);
        client->EndProgress();
        EXPECT_EQ(dialog.GetBar()->value(), 1000);
        // A maximum beyond the bar's int range is scaled, not cut to its low bits.
        client->SetMaxValue(uint64_t(6) << 32);
        client->SetValue(uint64_t(3) << 32);
        EXPECT_EQ(dialog.GetLastPercent(), 50);
        EXPECT_NEAR(double(dialog.GetBar()->value()) / dialog.GetBar()->maximum(), 0.5, 0.001);
    });
}

TEST(ProgressDialog, TheMarqueeMovesOneCentredCellPerTick)
{
    CProgressDlg dialog(nullptr);
    CCounter counter;
    RunWith(
        dialog,
        [&](IProgress_Client* client) {
            EXPECT_TRUE(dialog.GetBar()->isHidden());
            // Every report handles the events in marquee mode.
            Post(counter);
            client->SetValue(0);
            EXPECT_EQ(counter.delivered, 1);

            const QRect band = CProgressDlg::MarqueeBand(dialog.size());
            const int count = band.width() / CProgressDlg::kCellWidth;
            const int margin = (band.width() - count * CProgressDlg::kCellWidth) / 2;
            const int y = band.center().y();
            const auto litCell = [&] {
                const QImage image = apptest::Grab(dialog);
                int lit = -1;
                for (int i = 0; i < count; ++i) {
                    const int x = band.left() + margin + i * CProgressDlg::kCellWidth + CProgressDlg::kCellWidth / 2;
                    if (apptest::Pixel(image, x, y) == QColor(0, 200, 0))
                        lit = lit == -1 ? i : -2;
                }
                // Outside the cells: the grey band, and its black top edge.
                EXPECT_EQ(apptest::Pixel(image, band.left() + 1, y), QColor(128, 128, 128));
                EXPECT_EQ(apptest::Pixel(image, band.center().x(), band.top()), QColor(Qt::black));
                return lit;
            };
            EXPECT_EQ(litCell(), dialog.GetMarqueeCell());
            const int start = dialog.GetMarqueeCell();
            std::this_thread::sleep_for(std::chrono::milliseconds(CProgressDlg::kMarqueePeriodMs + 30));
            client->SetValue(0);
            EXPECT_GT(dialog.GetMarqueeCell(), start);
            EXPECT_EQ(litCell(), dialog.GetMarqueeCell() % count);
        },
        true);
}

}  // namespace
