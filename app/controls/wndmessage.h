// Window messages between the program's windows: each is posted as a custom event whose type is QEvent::User plus
// the message's offset from WM_USER, and carries the two message parameters.
#pragma once

#include <QEvent>

#include <cstdint>

class QObject;

constexpr uint32_t WM_USER = 0x400;
constexpr uint32_t WM_TOPBAR_SELECT = WM_USER + 102;     // wParam: tab index 0-2
constexpr uint32_t WM_COOLBUTTON_HOVER = WM_USER + 103;  // wParam and lParam: hint string id, or -1
constexpr uint32_t WM_STARTPAGE_MODULE = WM_USER + 104;  // wParam: start-page button id 1003-1007
// The file browser's messages, all with lParam 0.
constexpr uint32_t WM_FILELIST_CONTEXTMENU = WM_USER + 105;    // right click in the file list
constexpr uint32_t WM_PREVIEWER_STATE = WM_USER + 112;         // wParam: 1 the previewer panel collapsed, 0 open
constexpr uint32_t WM_PREVIEW_ITEM = WM_USER + 211;            // wParam: the file list's row to preview
constexpr uint32_t WM_TOGGLE_PREVIEWER = WM_USER + 212;        // Enter in the file list
constexpr uint32_t WM_FILELIST_CHECKCHANGED = WM_USER + 2111;  // a check mark changed in the list or the tree

class CWndMessage : public QEvent {
public:
    CWndMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    uint32_t Message() const { return m_message; }
    uintptr_t WParam() const { return m_wParam; }
    intptr_t LParam() const { return m_lParam; }

    // The event type that carries a message.
    static QEvent::Type TypeOf(uint32_t message);
    // The message an event carries, or null when the event is no window message.
    static const CWndMessage* From(const QEvent* event);

private:
    uint32_t m_message;
    uintptr_t m_wParam;
    intptr_t m_lParam;
};

// Posts the message to the receiver's queue; the receiver handles it after the sender's own handling has ended.
// A null receiver drops the message.
void PostWndMessage(QObject* receiver, uint32_t message, uintptr_t wParam, intptr_t lParam);
