// The flat header of the result lists: a pale blue strip with raised frames around the columns.
#pragma once

#include <QHeaderView>

class CCoolHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CCoolHeaderCtrl(QWidget* parent = nullptr);

    static QColor StripColor() { return QColor(192, 208, 236); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_pressed = -1;  // the column under the mouse while a button is down
};
