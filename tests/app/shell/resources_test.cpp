// The program's resources: the string table's ids, and every bitmap, icon and sound at the size it is used at.
#include "apptestsupport.h"

#include "app/controls/appresources.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sstream>

namespace {

TEST(StringTable, IdsStandInStrictlyIncreasingOrder)
{
    std::istringstream in(testsupport::ReadWholeFile(std::string(VARDAMO_SOURCE_DIR) + "/resources/strings.txt"));
    // Starts below zero so that 0 would be accepted as the first id. The strict comparison further
    // down also catches an id that appears twice.
    long previous = -1;
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // A tab parts the id from its text, so a line without one can't be read as an entry and
        // ends the test.
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        long id = std::stol(line.substr(0, tab));
        EXPECT_GT(id, previous) << "ids out of order or twice: " << line;
        previous = id;
        ++count;
    }
    // With an empty table the loop would check nothing and pass; this makes that a failure.
    EXPECT_GT(count, 20);
}

TEST(Art, EveryBitmapHasItsPixelSize)
{
    struct {
        uint32_t id;
        QSize size;
    } bitmaps[] = {
        {130, {112, 28}},  {131, {88, 22}},   {132, {428, 95}},  {134, {519, 123}}, {135, {428, 95}},
        {136, {428, 95}},  {137, {428, 95}},  {138, {552, 215}}, {140, {152, 158}}, {141, {179, 25}},
        {142, {480, 32}},  {149, {400, 100}}, {155, {113, 123}}, {162, {280, 71}},
    };
    for (const auto& b : bitmaps) {
        QImage image = LoadBitmapResource(b.id);
        EXPECT_EQ(image.size(), b.size) << b.id;
        EXPECT_FALSE(image.hasAlphaChannel()) << b.id;
    }
    // An unknown id gives a null image, which callers can test for.
    EXPECT_TRUE(LoadBitmapResource(9999).isNull());
}

TEST(Art, IconsCursorAndSounds)
{
    EXPECT_EQ(LoadIconResource(164, 48).size(), QSize(48, 48));
    EXPECT_FALSE(LoadIconSet(165).isNull());
    QCursor hand = LoadCursorResource(143);
    EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
    EXPECT_EQ(hand.pixmap().size(), QSize(32, 32));
    for (uint32_t wave : {144u, 145u}) {
        QFile file(QString::fromStdString(WaveResourceUrl(wave)).mid(3));  // "qrc:/..." -> ":/..."
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << wave;
        QByteArray data = file.readAll();
        EXPECT_TRUE(data.startsWith("RIFF")) << wave;
        // A WAV file begins with "RIFF" and a four-byte length, so its "WAVE" mark stands at
        // offset 8.
        EXPECT_EQ(data.mid(8, 4), QByteArray("WAVE")) << wave;
        EXPECT_LT(data.size(), 64 * 1024) << "a short click, not a tune";
    }
}

}  // namespace
