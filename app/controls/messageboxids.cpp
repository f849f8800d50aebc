#include "app/controls/messageboxids.h"

#include "platform/stringtable.h"

#include <QApplication>
#include <QMessageBox>

namespace {

std::function<int(const tagMessageBoxRequest&)>& Handler()
{
    static std::function<int(const tagMessageBoxRequest&)> handler;
    return handler;
}

int ShowOnScreen(const tagMessageBoxRequest& request)
{
    QMessageBox box(request.owner);
    box.setWindowTitle(request.caption.empty() ? QApplication::applicationDisplayName()
                                               : QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    switch (request.flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (request.flags & 0x0F) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const Choice& choice : choices)
        box.addButton(choice.button);
    box.setDefaultButton(choices.front().button);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& choice : choices) {
        if (clicked != nullptr && clicked == box.button(choice.button))
            return choice.answer;
    }
    // Closed without a button: the answer of Escape.
    if ((request.flags & 0x0F) == MB_YESNO)
        return IDNO;
    return (request.flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
}

}  // namespace

int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags)
{
    tagMessageBoxRequest request{owner, text, caption, flags};
    if (Handler())
        return Handler()(request);
    return ShowOnScreen(request);
}

int MessageBoxIds(QWidget* owner, uint32_t textId, int captionId, uint32_t flags)
{
    std::string text = plat::LoadString(textId);
    std::string caption;
    if (captionId != -1)
        caption = plat::LoadString(static_cast<uint32_t>(captionId));
    return ShowMessageBox(owner, text, caption, flags);
}

void SetMessageBoxHandler(std::function<int(const tagMessageBoxRequest&)> handler)
{
    Handler() = std::move(handler);
}
