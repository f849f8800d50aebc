// The collapsible panel of the quick previewer under the file list: a 16-pixel header strip that opens and closes
// it, and the previewer below. Opening or closing posts WM_PREVIEWER_STATE to the parent, which resizes the panel.
#pragma once

#include "app/preview/quickpreviewer.h"

#include <QFont>
#include <QWidget>

class CPreviewerPanel : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewerPanel(QWidget* parent = nullptr);

    static int GetHeaderHeight() { return kHeaderHeight; }
    bool IsCollapsed() const { return m_bCollapsed; }
    void Collapse();
    void Expand();
    CQuickPreviewer* GetQuickPreviewer() { return &m_previewer; }

    bool IsHovered() const { return m_bHover; }
    bool IsPressed() const { return m_bPressed; }

    static constexpr int kHeaderHeight = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool InHeader(const QPoint& point) const;
    void SetCollapsed(bool collapsed);

    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bCollapsed = false;
    QFont m_headerFont;
    CQuickPreviewer m_previewer;
};
