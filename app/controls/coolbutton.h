// A push button that draws itself from a skin: the cell of its state (normal, hover, pressed, disabled), stretched
// by the skin's borders when the button is not the cell's size, with its text centred in the state's colour. On
// hover it posts its hint string id (WM_COOLBUTTON_HOVER) to its hint window, and -1 when the mouse leaves.
#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <cstdint>

class CCoolButtonBackground;

class CCoolButton : public QPushButton {
    Q_OBJECT
public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kHoverSound = 144;
    static constexpr uint32_t kClickSound = 145;

    explicit CCoolButton(QWidget* parent = nullptr);
    CCoolButton(CCoolButtonBackground* skin, QWidget* parent);

    // Binds the skin (null: the button draws nothing) and resets every setting to its initial value.
    void SetBackground(CCoolButtonBackground* skin);
    CCoolButtonBackground* GetBackground() const { return m_pSkin; }
    void SetStateCell(int state, uint32_t cell);
    uint32_t GetStateCell(int state) const;
    void SetStateTextColor(int state, QColor color);
    QColor GetStateTextColor(int state) const;
    void SetHideFocus(bool hide) { m_bHideFocus = hide; }
    // Cursor resource over the button; kNone for the default cursor.
    void SetCursorId(uint32_t id);
    // The hint sent on hover; kNone for none.
    void SetNotifyId(uint32_t id) { m_hintId = id; }
    uint32_t GetNotifyId() const { return m_hintId; }
    void SetNotifyWnd(QObject* window) { m_hintWindow = window; }
    void SetSounds(bool hover, bool click);

    // The state the button draws now.
    State CurrentState() const;
    bool IsHovered() const { return m_bHover; }

protected:
    // Puts the button on a skin that many buttons share: the first button loads its bitmap, later ones find it
    // loaded and leave it alone. Then the four text colours.
    void UseSharedSkin(CCoolButtonBackground* skin, uint32_t bitmapId, QSize cell, QSize border,
                       const std::array<QColor, 4>& textColors);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Draws the cell over the whole button.
    void DrawSkin(QPainter& painter, uint32_t cell);
    void PostHint(uint32_t id);
    void Leave();

    CCoolButtonBackground* m_pSkin = nullptr;
    bool m_bHideFocus = false;
    uint32_t m_cursorId = kNone;
    uint32_t m_hintId = kNone;
    bool m_bHoverSound = false;
    bool m_bClickSound = false;
    QPointer<QObject> m_hintWindow;
    std::array<uint32_t, 4> m_cells{};
    std::array<QColor, 4> m_textColors;
    bool m_bHover = false;  // holds the "capture": the mouse entered and has not left
};

// The window the pages' skinned buttons send their hints to: the main window's status bar; null while there is none.
QObject* GetHintTarget();
// Names the hint target (null: none), before the pages that ask for it are made.
void SetHintTarget(QObject* target);
