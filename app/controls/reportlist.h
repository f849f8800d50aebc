// The pieces the result pages share for their lists: a tree widget set up as a one-level report list (full-row,
// single selection that stays shown without focus, the flat list header), its columns from the string table, the
// page's frame around it, and the pages' bold font.
#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>
#include <initializer_list>

class QPainter;
class QTreeWidget;
class QWidget;

struct tagReportColumn {
    uint32_t u32TitleId;  // string id of the title
    Qt::Alignment alignment;
    int nWidth;
};

// One level, full-row single selection shown also without focus, no sorting, the flat header.
void SetupReportList(QTreeWidget* list);
// Replaces the columns; cells of a column take its alignment (ReportItemAlignment).
void SetReportColumns(QTreeWidget* list, std::initializer_list<tagReportColumn> columns);
// The alignment a new item's cell should have in the column.
Qt::Alignment ReportColumnAlignment(const QTreeWidget* list, int column);
// The one-pixel frame just outside the list, drawn by the page that holds it.
void DrawListFrame(QPainter& painter, const QWidget* list, QColor color = QColor(68, 114, 173));
// The widget's font with weight 700.
QFont BoldFont(const QWidget* widget);

// The result pages' layout: the column of controls on the right keeps its shape and ends 20 px from the right
// edge; the controls on the left (title and list) keep their left edge and end 40 px before the column's widest
// control; the list's bottom is bottomGap px above the page's bottom.
void LayoutRightColumn(QWidget* page, std::initializer_list<QWidget*> column, std::initializer_list<QWidget*> left,
                       QWidget* list, int bottomGap);
// Draws the control's text in the colour.
void SetTextColor(QWidget* control, QColor color);
