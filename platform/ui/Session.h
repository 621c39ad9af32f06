// The dialog layer's process-wide state: the one UI session (under it, Qt's application object),
// the fixed dialog font and its base units, the framework's caption and the main window.
// Everything here and in the rest of the layer runs on the main thread only.
#pragma once

#include <string>
#include <string_view>

namespace platform::ui
{

class Dialog;

// Exactly one exists while dialogs are used; the program's main makes it first and drops it
// last. It takes no command-line options: the front end has none, and Qt reads its own from the
// environment (QT_QPA_PLATFORM). The number locale stays "C" whatever the environment says.
class UiSession
{
public:
    UiSession();
    ~UiSession();
    UiSession(const UiSession&) = delete;
    UiSession& operator=(const UiSession&) = delete;

    static bool Exists();
};

// Pixels per 4 horizontal and per 8 vertical dialog units: the fixed dialog font's average
// character width and its height (DejaVu Sans at 11 pixels). Valid while a session exists.
struct BaseUnits
{
    int cx;
    int cy;
};
BaseUnits DialogBaseUnits();

// a * b / c rounded half away from zero, in 64 bits; 0 when c is 0 (the framework's MulDiv).
int MulDiv(int a, int b, int c);

// The caption of the framework's own message boxes (refused data exchange). Empty until set.
void SetAppTitle(std::u16string_view title);
const std::u16string& GetAppTitle();

// The application's main window: the owner of modal dialogs that are run without a parent
// while no other modal dialog runs.
void SetMainWindow(Dialog* dialog);
Dialog* GetMainWindow();

// The translator of the layer's own texts (message-box buttons "OK", "Cancel", "Yes", "No" and
// the messages of refused fields); none shows them as they are. The function must outlive its use.
using UiTextTranslator = std::u16string (*)(std::u16string_view text);
void SetUiTranslator(UiTextTranslator translate);
std::u16string UiText(std::u16string_view text);

} // namespace platform::ui
