// The hint line across the bottom of the main window, 25 px high: the hint of the skinned button under the mouse
// (WM_COOLBUTTON_HOVER), or the default line (string 221).
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <string>

class QFont;

class CStateBarWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 25;

    explicit CStateBarWnd(QWidget* parent = nullptr);

    // The font of the text; null draws in the widget's own font. Not owned.
    void SetFont(const QFont* font);
    uint32_t GetHintId() const { return m_hintId; }
    // The line shown now.
    std::string GetText() const;

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // WM_COOLBUTTON_HOVER: the hint id becomes the message's (-1 restores the default line).
    void OnShowHint(uint32_t hintId);

    QImage m_tile;
    uint32_t m_hintId = 0xFFFFFFFFu;
    const QFont* m_pFont = nullptr;
};
