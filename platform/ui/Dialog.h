// The framework's dialog: a window built from a template, with handlers by control id and
// notification (the message map), data exchange, window timers, and a modal run loop.
//
// Handlers fire for what the user does only: a click, a choice from a list, a tab chosen, a
// slider moved. Setting a value from code notifies nobody. The OK and Cancel buttons (IDOK,
// IDCANCEL) call OnOK and OnCancel unless a handler is registered for their click. Enter presses
// the focused push button, else the dialog's BS_DEFPUSHBUTTON when it is enabled and visible,
// else nothing; Escape and the close box run Cancel unless the dialog's Cancel button is
// disabled. Nothing else ends a dialog: only EndDialog does.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Template.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui
{

class DataExchange;
class Image;

namespace detail
{
struct DialogState;
struct Access;
} // namespace detail

enum class Notify
{
    Clicked,   // BN_CLICKED: push button or check box (the check has its new state already)
    SelChange, // CBN_SELCHANGE of a combo box, TCN_SELCHANGE of a tab control
    Scroll,    // a trackbar's position moved (the framework's WM_HSCROLL)
};

class Dialog
{
public:
    // parent: the owner of a modal run; without one the innermost modal dialog that runs owns
    // it, else the main window (SetMainWindow).
    explicit Dialog(const DialogTemplate& dlgTemplate, Dialog* parent = nullptr);
    virtual ~Dialog(); // destroys the window, without OnDestroy
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Builds the window, runs OnInitDialog and, unless that ended the dialog, shows it and runs
    // the modal loop until EndDialog; then OnDestroy and the window goes. Answers the end code,
    // or -1 when the window cannot be made (no session, or already open).
    int DoModal();
    void EndDialog(int result);

    // A modeless window: a top-level one (shown), or a child dialog inside a control of another
    // open dialog (hidden until shown; its page in a tab control). Runs OnInitDialog.
    bool Create();
    bool Create(const Control& parent);
    void DestroyWindow(); // OnDestroy, then the window and every child dialog in it go
    bool IsOpen() const;  // the window exists

    // Runs DoDataExchange in one direction: true moves controls into members and validates.
    // Answers false when a field was refused (the user has been told, the field has the focus).
    bool UpdateData(bool saveAndValidate = true);

    void SetWindowText(std::u16string_view text);
    std::u16string GetWindowText() const;
    void SetIcon(const Image& icon, bool big);
    Rect GetClientRect() const;
    void SetClientSize(int width, int height); // pixels; the window keeps its place
    Rect MapDialogRect(const Rect& dialogUnits) const; // each side converted on its own

    // Child dialogs: place in the parent control's client area, z-order, visibility.
    void MoveWindow(const Rect& rect);
    void BringWindowToTop();
    void ShowWindow(bool show); // not on a running modal dialog: hiding it would end the loop
    bool IsWindowVisible() const;

    // Windows timers: OnTimer(id) every ms milliseconds (at least 10) until killed or the window
    // goes; setting an id again restarts it. False when the window is not open.
    bool SetTimer(unsigned id, unsigned ms);
    bool KillTimer(unsigned id);

    // Controls by id; a null handle (and a diagnostic) when the id is missing or of another kind.
    Control GetItem(int id);
    Button GetButton(int id);
    ComboBox GetComboBox(int id);
    TabControl GetTabControl(int id);
    Trackbar GetTrackbar(int id);
    ProgressBar GetProgressBar(int id);
    IpAddress GetIpAddress(int id);
    Picture GetPicture(int id);
    Edit GetEdit(int id);
    bool HasItem(int id) const;
    int GetFocusId() const; // the control of this dialog that has the focus, else 0

    const DialogTemplate& GetTemplate() const { return m_Template; }
    int GetTemplateId() const { return m_Template.id; }
    Dialog* GetParent() const { return m_Parent; }

protected:
    // The message map: registered in the constructor, kept for every run of the dialog.
    void On(int id, Notify notification, std::function<void()> handler);

    virtual bool OnInitDialog();                  // UpdateData(false); true lets the framework focus
    virtual void OnOK();                          // UpdateData(true), then EndDialog(IDOK) when it held
    virtual void OnCancel();                      // EndDialog(IDCANCEL)
    virtual void OnTimer(unsigned id);            // nothing
    virtual void OnDestroy();                     // nothing; the controls still exist
    virtual void DoDataExchange(DataExchange& dx); // nothing

private:
    friend struct detail::Access;
    struct Handler
    {
        int id;
        Notify notification;
        std::function<void()> fn;
    };

    void Build(Dialog* owner, void* parentWidget, bool child);
    Dialog* Owner(); // of a top-level window: the parent or the main window, when open
    void Destroy(bool notify);
    void Dispatch(int id, Notify notification);
    void CancelCommand();
    void DefaultCommand();
    Control Find(int id, ControlKind kind, bool anyKind);
    template <class T>
    T Typed(int id, ControlKind kind);

    const DialogTemplate& m_Template;
    Dialog* m_Parent;
    std::vector<Handler> m_Handlers;
    std::unique_ptr<detail::DialogState> m_State; // the window while it exists
};

} // namespace platform::ui
