// The found-files page's legend: a deleted file and a deleted folder carry the red strike that the list draws over
// a deleted entry's icon, on the icon and clear of the label beside it.
#include "apptestsupport.h"
#include "foundfilestest.h"

#include "app/browser/filelistdlg.h"

#include <gtest/gtest.h>

namespace {

TEST(FoundFilesLegend, DeletedEntriesCarryTheRedStrikeOnTheIconOnly)
{
    foundtest::CMemoryFiles files("DATA(FAT32)");
    files.File(files.Root(), "a.txt", "a");
    files.Finish();
    foundtest::CTestState state(&files);
    foundtest::CShownPage shown(QSize(800, 452));
    CFileListDlg& page = shown.page;
    apptest::PumpEvents();
    const QImage shot = apptest::Grab(page).convertToFormat(QImage::Format_RGB32);

    // The legend stands below Back: three rows of 20 pixels, the labels in the first three fifths of the area,
    // the icons 2 pixels to the right of them.
    const QWidget* back = page.GetDlgItem(1021);
    const int top = back->y() + back->height() + 10;
    const int left = back->x();
    const int width = page.width() - 5 - left;
    const int iconX = left + (width / 5) * 3 + 2;
    const auto redIn = [&](int x0, int x1, int y0, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += shot.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        return count;
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const int y = top + 20 * row;
        // Deleted file and deleted folder: a strike across the whole icon; the lost folder none.
        EXPECT_EQ(redIn(iconX, iconX + 16, y, y + 16), row < 2 ? 32 : 0);
        // Nothing red left of the icon, where the label ends.
        EXPECT_EQ(redIn(left, iconX, y, y + 20), 0);
    }
}

}  // namespace
