// Driving real dialogs from tests, on Qt's offscreen platform, in the user's place.
//
// A UiTestDriver holds a script: the modal dialogs expected to open, in order, each with a step
// that acts on it once its modal loop runs, and the message boxes expected to show, in order,
// each with its answer. Boxes never appear: the script answers them. A dialog or a box that the
// script did not expect, a control that is missing, disabled or hidden when clicked, and any
// misuse of the layer are failures; an unexpected dialog is ended with Cancel and an unexpected
// box gets its dismissing answer (Cancel, No, or OK), so the code under test goes on and the
// test ends. A dialog still open after the hang guard (20 s unless set) fails and is cancelled.
#pragma once

#include "platform/ui/Template.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui
{

class Dialog;
class UiTestDriver;

namespace detail
{
struct ControlRec;
} // namespace detail

using FailureSink = std::function<void(const std::string& message)>;

// Acts on one open dialog as its user would. Every action first checks that the control exists,
// is of a kind the action fits, and is enabled and visible in a shown window; else it fails and
// does nothing.
class DialogDriver
{
public:
    Dialog& GetDialog() const { return m_Dialog; }
    template <class T>
    T* As() const; // the dialog as the test's own class; null (and a failure) when it is another

    DialogDriver Page(int templateId) const; // a child dialog inside this one, by template

    void Click(int id);                             // push button or check box
    void Select(int id, int index);                 // combo box: picks the item
    void SelectTab(int id, int index);              // tab control: clicks the tab
    void Type(int id, std::u16string_view text);    // edit (replaces its text) or IP address ("a.b.c.d")
    void SetSlider(int id, int pos);                // trackbar: drags it there
    void PressEnter();
    void PressEscape();
    void CloseBox(); // the title bar's close box; fails when the dialog has none

    // Fails once for each fault of the dialog's layout as it shows now (LayoutProblems).
    void CheckLayout();
    // The picture of the dialog as it shows now, into the PNG file at `path` (folders made).
    void SavePicture(const std::string& path);

    bool Ended() const; // EndDialog was called (the window goes once its loop returns)
    // Runs the event loop, timers included, until done() holds; false (and a failure naming
    // what) when the hang guard runs out first.
    bool WaitUntil(const std::function<bool()>& done, std::string_view what);

private:
    friend class UiTestDriver;
    DialogDriver(UiTestDriver& driver, Dialog& dialog, bool valid = true)
        : m_Driver(driver), m_Dialog(dialog), m_Valid(valid)
    {
    }
    // The control when the user could act on it (right kind, enabled, visible), else null and a
    // failure "<action> <id> in dialog <n>: <reason>".
    detail::ControlRec* Usable(int id, const char* action, std::initializer_list<ControlKind> kinds,
                               const char* kindName) const;
    std::string What(int id, const char* action) const;
    void Press(int key, const char* name);

    UiTestDriver& m_Driver;
    Dialog& m_Dialog;
    bool m_Valid; // false for a page that was not found: every action fails
};

// The faults of an open dialog's layout, with the pages it holds, each as one line naming the
// dialog and the controls: a text that does not fit its control (a label's lines, the text of a
// button, check box or group box, the tabs of a tab control, the widest item of a combo box), a
// control outside the client area (a page outside its tab's display area), two visible controls
// over each other (group boxes aside), a control that runs into the frame or title of the group
// box around it. Hidden controls are not looked at. Empty when the layout is sound.
std::vector<std::string> LayoutProblems(const Dialog& dialog);

// Draws the open dialog's window, with a title bar holding its caption, into a PNG file.
bool SaveDialogPicture(const Dialog& dialog, const std::string& path);

class UiTestDriver
{
public:
    static constexpr int kAnyOwner = -2; // a box's owner is not checked
    static constexpr int kNoOwner = 0;   // a box without owner

    struct ShownBox
    {
        int owner; // the owning dialog's template id, or kNoOwner
        std::u16string text;
        std::u16string caption;
        unsigned type;
        int answer;
    };
    struct ClosedDialog
    {
        int templateId;
        int result;
        bool shown; // false when it ended inside OnInitDialog
    };

    explicit UiTestDriver(FailureSink fail);
    ~UiTestDriver(); // fails for every expected dialog and box that did not come
    UiTestDriver(const UiTestDriver&) = delete;
    UiTestDriver& operator=(const UiTestDriver&) = delete;

    void ExpectDialog(int templateId, std::function<void(DialogDriver&)> step);
    void ExpectBox(std::u16string text, std::u16string caption, unsigned type, int answer, int owner = kAnyOwner);
    DialogDriver Drive(Dialog& dialog); // a dialog the test opened itself (Create)
    void SetHangGuard(unsigned ms);

    const std::vector<ShownBox>& Boxes() const;
    const std::vector<ClosedDialog>& Dialogs() const; // modal dialogs, as they closed

    void Fail(const std::string& message) const;

private:
    friend class DialogDriver;
    struct Script;
    std::unique_ptr<Script> m_Script;
};

template <class T>
T* DialogDriver::As() const
{
    T* t = dynamic_cast<T*>(&m_Dialog);
    if (!t)
        m_Driver.Fail("the dialog is not of the expected class");
    return t;
}

} // namespace platform::ui
