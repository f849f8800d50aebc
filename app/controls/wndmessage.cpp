/*
 * Packs a window message into a Qt event, posts it, and gets it back out of a received event.
 */
#include "app/controls/wndmessage.h"

#include <QCoreApplication>

CWndMessage::CWndMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
    : QEvent(TypeOf(message)), m_message(message), m_wParam(wParam), m_lParam(lParam)
{
}

QEvent::Type CWndMessage::TypeOf(uint32_t message)
{
    // QEvent::User is 1000, so WM_TOPBAR_SELECT (WM_USER + 102) becomes type 1102.
    return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(message - WM_USER));
}

const CWndMessage* CWndMessage::From(const QEvent* event)
{
    // Goes by the C++ class and not the type number, so another custom event with the same number
    // gives null.
    return dynamic_cast<const CWndMessage*>(event);
}

void PostWndMessage(QObject* receiver, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (receiver == nullptr)
        return;
    // Qt's queue takes ownership and deletes the event, so it must come from the heap.
    QCoreApplication::postEvent(receiver, new CWndMessage(message, wParam, lParam));
}
