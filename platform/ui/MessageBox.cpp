/*
 * Reduces the requested type to a known button set and icon, then takes one of three routes. An
 * installed hook answers in place of a window; without a UI session the text is printed and the
 * dismissed answer returned; otherwise a modal QMessageBox runs and the clicked button is turned
 * into an id.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Session.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace platform::ui
{

int MessageBox(Dialog* owner, std::u16string_view text, std::u16string_view caption, unsigned type)
{
    // type is rebuilt from the button and icon bits alone, so the hook sees 0x31 for 0x131, and
    // 0x10 for 0x12, whose button set is unknown and becomes MB_OK.
    unsigned buttons = type & MB_TYPEMASK;
    if (buttons != MB_OKCANCEL && buttons != MB_YESNO)
        buttons = MB_OK;
    type = buttons | (type & MB_ICONMASK);
    const int dismissed = buttons == MB_YESNO ? IDNO : buttons == MB_OKCANCEL ? IDCANCEL : IDOK;

    // Asked before the session check, so a hook can answer boxes even when no QApplication exists.
    if (detail::UiHooks* hooks = detail::GetHooks())
        return hooks->BoxShown(owner, text, caption, type);
    if (!UiSession::Exists())
    {
        std::fprintf(stderr, "%s\n", detail::ToQString(text).toUtf8().constData());
        return dismissed;
    }

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & MB_ICONMASK)
    {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    QWidget* parent = owner ? detail::TopWindowOf(*owner) : nullptr;
    QMessageBox box(icon, detail::ToQString(caption), detail::ToDisplay(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText); // server replies are shown in boxes: never markup
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    if (buttons == MB_YESNO)
    {
        first = box.addButton(QMessageBox::Yes);
        second = box.addButton(QMessageBox::No);
    }
    else
    {
        first = box.addButton(QMessageBox::Ok);
        if (buttons == MB_OKCANCEL)
            second = box.addButton(QMessageBox::Cancel);
    }
    first->setText(detail::ToQString(UiText(buttons == MB_YESNO ? u"Yes" : u"OK")));
    if (second)
        second->setText(detail::ToQString(UiText(buttons == MB_YESNO ? u"No" : u"Cancel")));
    box.setDefaultButton(first); // the framework's first button
    // Escape and the close box count as a press of this button: IDNO or IDCANCEL with two buttons,
    // IDOK when OK is the sole one.
    box.setEscapeButton(second ? second : first);
    box.exec();
    if (box.clickedButton() == first)
        return buttons == MB_YESNO ? IDYES : IDOK;
    return dismissed; // the second button, or the box closed
}

} // namespace platform::ui
