/*
 * Sets up and lays out the lists and controls of a page. SetupReportList comes first, because it
 * replaces the header that SetReportColumns then sizes; ReportColumnAlignment reads back what
 * SetReportColumns stored in the header item.
 */
#include "app/controls/reportlist.h"

#include "app/controls/coolheaderctrl.h"
#include "platform/stringtable.h"

#include <QPainter>
#include <QTreeWidget>

#include <algorithm>
#include <climits>

void SetupReportList(QTreeWidget* list)
{
    // Installed before the header settings, which would otherwise go to the header being replaced.
    list->setHeader(new CCoolHeaderCtrl(list));
    // Keeps the last column at its nWidth.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setSortingEnabled(false);
    list->setUniformRowHeights(true);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The selection stays shown while the list has no focus.
    QPalette palette = list->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    list->setPalette(palette);
}

void SetReportColumns(QTreeWidget* list, std::initializer_list<tagReportColumn> columns)
{
    // Drops the rows as well, so the list has to be filled again after its columns are set.
    list->clear();
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const tagReportColumn& column : columns)
        titles << QString::fromStdString(plat::LoadString(column.u32TitleId));
    list->setHeaderLabels(titles);
    int i = 0;
    for (const tagReportColumn& column : columns) {
        list->headerItem()->setTextAlignment(i, column.alignment | Qt::AlignVCenter);
        list->header()->resizeSection(i, column.nWidth);
        ++i;
    }
}

Qt::Alignment ReportColumnAlignment(const QTreeWidget* list, int column)
{
    return Qt::Alignment(list->headerItem()->textAlignment(column));
}

void DrawListFrame(QPainter& painter, const QWidget* list, QColor color)
{
    if (list == nullptr)
        return;
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    // The painter must use the coordinates of the list's parent. For a list at x 10 and 100 px
    // wide the vertical lines fall on x 9 and 110, just outside its pixels 10 to 109.
    painter.drawRect(list->geometry().adjusted(-1, -1, 0, 0));
}

QFont BoldFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setWeight(QFont::Bold);
    return font;
}

void LayoutRightColumn(QWidget* page, std::initializer_list<QWidget*> column, std::initializer_list<QWidget*> left,
                       QWidget* list, int bottomGap)
{
    int columnRight = INT_MIN;
    int widest = 0;
    for (const QWidget* control : column) {
        columnRight = std::max(columnRight, control->x() + control->width());
        widest = std::max(widest, control->width());
    }
    // On a page 600 px wide, a column ending at 550 moves by 600 - 20 - 550 = 30. If its widest
    // control is 100 px, the left controls end at 460. Working from current positions makes a
    // repeated call harmless.
    const int shift = page->width() - 20 - columnRight;
    for (QWidget* control : column)
        control->move(control->x() + shift, control->y());
    const int right = page->width() - widest - 40;
    for (QWidget* control : left)
        control->resize(std::max(0, right - control->x()), control->height());
    // Runs after the left controls are resized, so a list among them keeps its new width. The
    // height stops at 0 on a page that is too low.
    if (list != nullptr)
        list->resize(list->width(), std::max(0, page->height() - bottomGap - list->y()));
}

void SetTextColor(QWidget* control, QColor color)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, color);
    control->setPalette(palette);
}
