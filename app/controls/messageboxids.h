// The program's message boxes: one function shows them all, and tests replace it with scripted answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QWidget;

// Buttons and icons of a message box, and the answers.
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_OKCANCEL = 0x01;
constexpr uint32_t MB_YESNOCANCEL = 0x03;
constexpr uint32_t MB_YESNO = 0x04;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// One message box as asked for.
struct tagMessageBoxRequest {
    QWidget* owner;
    std::string text;
    std::string caption;  // empty: the application's default title
    uint32_t flags;
    std::vector<std::string> items;  // lines shown under the text in a list that scrolls (an OK box only)
};

// Shows a message box owned by the window and returns the button pressed.
int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags);

// The same with a list under the text, for more lines than a box can hold; the answer is IDOK.
int ShowMessageBox(QWidget* owner, const std::string& text, const std::vector<std::string>& items,
                   const std::string& caption, uint32_t flags);

// The window that shows a box with a list: the text with its icon, the list and an OK button. Not yet shown.
std::unique_ptr<QDialog> CreateListMessageBox(const tagMessageBoxRequest& request);

// The text from the string table; the caption too unless its id is -1 (id 0 or an empty text: the default title).
int MessageBoxIds(QWidget* owner, uint32_t textId, int captionId, uint32_t flags);

// Tests: every box goes to the handler instead of the screen; an empty function restores the real boxes.
void SetMessageBoxHandler(std::function<int(const tagMessageBoxRequest&)> handler);
