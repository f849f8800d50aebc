// Pictures of the program for its documentation: the main frame (800 x 600), the start page and the about panel,
// drawn off screen into build/screenshots. docs/*.png are copies of them.
#include "apptestsupport.h"

#include "app/shell/mainframe.h"
#include "app/shell/startpagedlg.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

TEST(Screenshots, MainFrameStartPageAndAboutPanel)
{
    apptest::CFakeVolumes volumes;
    CMainFrame frame;
    SetMainFrame(&frame);
    ASSERT_TRUE(frame.Create("Vardamo", QRect(0, 0, 800, 600)));
    frame.show();
    apptest::PumpEvents();

    const QString folder = QString::fromStdString(testsupport::ScratchFolder("screenshots"));
    struct {
        const char* name;
        QWidget* widget;
        QSize size;
    } shots[] = {
        {"main-frame.png", &frame, {800, 600}},
        {"start-page.png", frame.GetStartPage(), {800, 452}},
        {"about-panel.png", frame.GetStartPage()->GetAboutPanel(), {387, 101}},
    };
    for (const auto& shot : shots) {
        QImage image = apptest::Grab(*shot.widget);
        EXPECT_EQ(image.size(), shot.size) << shot.name;
        // Not one flat colour: the art and the texts are drawn.
        EXPECT_NE(apptest::Pixel(image, 0, 0), apptest::Pixel(image, image.width() / 2, image.height() / 2));
        EXPECT_TRUE(image.save(folder + "/" + shot.name)) << shot.name;
    }
    frame.hide();
    SetMainFrame(nullptr);
}

}  // namespace
