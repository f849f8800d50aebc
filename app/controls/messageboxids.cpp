/*
 * Builds a request from the caller's text, caption and flags and turns it into an answer code.
 * MessageBoxIds loads its strings and joins the same path as ShowMessageBox, which gives the
 * request to the installed handler if there is one and otherwise to ShowOnScreen. There, a request
 * with items becomes a list dialog and one without becomes a QMessageBox. The low four bits of the
 * flags choose the buttons and the next four the icon, so 0x34 is a warning with Yes and No.
 */
#include "app/controls/messageboxids.h"

#include "platform/stringtable.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The function-local static is built on first use, so a handler can be set even during the
// start-up of other static objects.
std::function<int(const tagMessageBoxRequest&)>& Handler()
{
    static std::function<int(const tagMessageBoxRequest&)> handler;
    return handler;
}

QString Caption(const tagMessageBoxRequest& request)
{
    return request.caption.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(request.caption);
}

QMessageBox::Icon IconOf(uint32_t flags)
{
    // The whole group of bits is compared, since the icon values share bits: 0x30 is 0x10 and 0x20
    // together.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int ShowOnScreen(const tagMessageBoxRequest& request)
{
    if (!request.items.empty()) {
        // The dialog's result is ignored, so closing it with Escape also counts as OK; the dialog
        // is destroyed at the end of this statement.
        CreateListMessageBox(request)->exec();
        return IDOK;
    }
    QMessageBox box(request.owner);
    box.setWindowTitle(Caption(request));
    box.setText(QString::fromStdString(request.text));
    box.setIcon(IconOf(request.flags));
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    // Pairs each Qt button with the answer code callers expect. The first entry also becomes the
    // default button, so the order matters.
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
        // box.button finds the button object that was added for this standard value, and comparing
        // pointers tells which one was clicked.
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
    tagMessageBoxRequest request{owner, text, caption, flags, {}};
    if (Handler())
        return Handler()(request);
    return ShowOnScreen(request);
}

int ShowMessageBox(QWidget* owner, const std::string& text, const std::vector<std::string>& items,
                   const std::string& caption, uint32_t flags)
{
    // Keeps only the icon bits and forces the OK button, so 0x34 becomes 0x30. With no items,
    // ShowOnScreen shows a plain box with the same single button.
    tagMessageBoxRequest request{owner, text, caption, (flags & 0xF0) | MB_OK, items};
    if (Handler())
        return Handler()(request);
    return ShowOnScreen(request);
}

std::unique_ptr<QDialog> CreateListMessageBox(const tagMessageBoxRequest& request)
{
    // The layout and the widgets are children of the dialog, so the returned pointer frees them
    // all.
    auto box = std::make_unique<QDialog>(request.owner);
    box->setWindowTitle(Caption(request));
    auto* layout = new QVBoxLayout(box.get());
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    const QMessageBox::Icon icon = IconOf(request.flags);
    if (icon != QMessageBox::NoIcon) {
        // Indexed by the value of QMessageBox::Icon, so the order must follow that enum: Critical
        // is 3 and takes the fourth entry. The first entry only fills the place of NoIcon, which
        // the test above keeps out.
        static const QStyle::StandardPixmap kPixmaps[] = {QStyle::SP_MessageBoxInformation,
                                                         QStyle::SP_MessageBoxInformation,
                                                         QStyle::SP_MessageBoxWarning,
                                                         QStyle::SP_MessageBoxCritical,
                                                         QStyle::SP_MessageBoxQuestion};
        const int extent = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
        auto* picture = new QLabel(box.get());
        picture->setPixmap(box->style()->standardIcon(kPixmaps[icon]).pixmap(extent, extent));
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture);
    }
    auto* text = new QLabel(QString::fromStdString(request.text), box.get());
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(text, 1);
    auto* list = new QListWidget(box.get());
    list->setObjectName("items");
    for (const std::string& item : request.items)
        list->addItem(QString::fromStdString(item));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);
    layout->addWidget(buttons);
    box->resize(480, 320);
    return box;
}

int MessageBoxIds(QWidget* owner, uint32_t textId, int captionId, uint32_t flags)
{
    std::string text = plat::LoadString(textId);
    std::string caption;
    // With -1 the caption stays empty, and Caption then uses the application's display name.
    if (captionId != -1)
        caption = plat::LoadString(static_cast<uint32_t>(captionId));
    return ShowMessageBox(owner, text, caption, flags);
}

void SetMessageBoxHandler(std::function<int(const tagMessageBoxRequest&)> handler)
{
    Handler() = std::move(handler);
}
