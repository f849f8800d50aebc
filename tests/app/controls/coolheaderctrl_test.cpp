// The flat list header: its strip, its raised column frames and the filler frame after the last column.
#include "apptestsupport.h"

#include "app/controls/coolheaderctrl.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTableView>

namespace {

TEST(CoolHeaderCtrl, FillerFrameOnlyWhenTheColumnsEndBeforeTheEdge)
{
    struct {
        int columnWidth;
        bool filler;
    } cases[] = {{60, true}, {200, false}};
    for (const auto& c : cases) {
        QStandardItemModel model(1, 2);
        model.setHorizontalHeaderLabels({"Device", "Capacity"});
        QTableView view;
        auto* header = new CCoolHeaderCtrl(&view);
        view.setHorizontalHeader(header);
        view.setModel(&model);
        header->setStretchLastSection(false);
        header->resizeSection(0, c.columnWidth);
        header->resizeSection(1, c.columnWidth);
        view.resize(300, 120);
        view.show();
        apptest::PumpEvents();
        QImage image = apptest::Grab(*header);
        const int mid = image.height() / 2;
        const int end = 2 * c.columnWidth;  // where the last column ends
        EXPECT_EQ(apptest::Pixel(image, 3, mid), CCoolHeaderCtrl::StripColor());
        // Each column has its raised frame: grey on its right edge.
        EXPECT_EQ(apptest::Pixel(image, c.columnWidth - 1, mid), QColor(128, 128, 128));
        if (c.filler) {
            EXPECT_EQ(apptest::Pixel(image, end - 1, mid), QColor(128, 128, 128));
            EXPECT_EQ(apptest::Pixel(image, end, mid), QColor(Qt::white)) << "the filler's left edge";
        } else {
            EXPECT_GT(end, image.width());
        }
        view.hide();
    }
}

}  // namespace
