/*
 * Runs dialogs described by templates on top of Qt widgets: modal, modeless, or as a page inside a
 * control. Build turns the template into a DialogState, and the dialog counts as open for as long
 * as it holds that state. Control notifications arrive in Dispatch, which calls a registered
 * handler or falls back to OnOK and OnCancel; these lead to EndDialog. Destroy is the common way
 * out for DoModal, DestroyWindow and the destructor. Handlers and hooks may close the dialog they
 * run for, so code that calls them looks at m_State again before going on.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/DataExchange.h"
#include "platform/ui/Session.h"
#include "platform/ui/Widgets.h"

#include <QGroupBox>
#include <QPushButton>

#include <algorithm>
#include <string>

namespace platform::ui
{

using detail::ControlRec;
using detail::DialogState;
using detail::Diagnose;

namespace
{

const char* const kRootProperty = "braskDialogRoot"; // marks the root widget of every dialog

// DoModal adds a dialog just before its event loop and takes it out right after, and Owner
// searches the list from the back. The pointers are not owned.
std::vector<Dialog*>& RunningModals() // innermost last
{
    static std::vector<Dialog*> list;
    return list;
}

std::string Name(const Dialog& d)
{
    return "dialog " + std::to_string(d.GetTemplateId());
}

const char* KindName(ControlKind kind)
{
    switch (kind)
    {
    case ControlKind::PushButton: return "push button";
    case ControlKind::CheckBox: return "check box";
    case ControlKind::GroupBox: return "group box";
    case ControlKind::Text: return "text";
    case ControlKind::Picture: return "picture";
    case ControlKind::Edit: return "edit";
    case ControlKind::ComboBox: return "combo box";
    case ControlKind::TabControl: return "tab control";
    case ControlKind::Trackbar: return "trackbar";
    case ControlKind::ProgressBar: return "progress bar";
    case ControlKind::IpAddress: return "IP address";
    }
    return "control";
}

// What the framework does when OnInitDialog answers true: the first tab stop gets the focus.
void FocusFirstControl(DialogState& st)
{
    for (ControlRec& rec : st.controls)
    {
        QWidget* w = rec.widget;
        // Visibility is asked relative to the root because DoModal calls this before exec has
        // shown the window; isVisible would then be false for each control.
        if (w && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(st.root))
        {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace

namespace detail
{

ControlRec* FindRec(const Dialog& dialog, int id)
{
    DialogState* st = Access::State(dialog);
    // IDC_STATIC is the id that labels share, so it names no particular control and is never
    // found.
    if (!st || id == IDC_STATIC)
        return nullptr;
    for (ControlRec& rec : st->controls)
        if (rec.id == id)
            return rec.widget ? &rec : nullptr;
    // The pointer returned above points into the dialog's own control list, so it must not be kept
    // beyond the life of the state.
    return nullptr;
}

QWidget* TopWindowOf(const Dialog& dialog)
{
    DialogState* st = Access::State(dialog);
    return st && st->root ? st->root->window() : nullptr;
}

} // namespace detail

Dialog::Dialog(const DialogTemplate& dlgTemplate, Dialog* parent) : m_Template(dlgTemplate), m_Parent(parent) {}

Dialog::~Dialog()
{
    Destroy(false); // the derived part is gone: no OnDestroy
    // The main window pointer is cleared here so that it cannot outlive the dialog it refers to.
    if (GetMainWindow() == this)
        SetMainWindow(nullptr);
}

// Without a parent: the innermost modal dialog that runs, else the main window.
Dialog* Dialog::Owner()
{
    // A parent given to the constructor settles the matter: if it is not open, the result is null,
    // with no fallback to a running modal dialog or the main window.
    Dialog* owner = m_Parent;
    if (!owner)
        for (auto it = RunningModals().rbegin(); it != RunningModals().rend() && !owner; ++it)
            if (*it != this)
                owner = *it;
    if (!owner)
        owner = GetMainWindow();
    return owner && owner != this && owner->IsOpen() ? owner : nullptr;
}

// Owned windows, pages or not, go before their owner's, as the framework destroys them.
void Dialog::Build(Dialog* owner, void* parentWidget, bool child)
{
    // The state is filled in a local and becomes m_State only at the end, so IsOpen answers false
    // while the controls are being created.
    auto* parent = static_cast<QWidget*>(parentWidget);
    auto st = std::make_unique<DialogState>();
    st->child = child;
    st->owner = owner;
    // The owner's list is what lets Destroy close this dialog before its owner; Destroy also
    // removes the entry again.
    if (owner)
        detail::Access::State(*owner)->children.push_back(this);
    // Stands as the receiver of the dialog's connections, apart from the widgets, so that Destroy
    // can cut them all at once even when the widgets have to live a little longer.
    st->context = new QObject();
    if (child)
        st->root = new QWidget(parent);
    else
        st->root = new detail::DialogWindow(*this, parent, (m_Template.style & WS_SYSMENU) != 0);
    QWidget* root = st->root;
    root->setProperty(kRootProperty, true);
    const BaseUnits units = DialogBaseUnits();
    // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
    // base height. With base units of 6 by 13, a template of 200 by 80 becomes 300 by 130 pixels.
    root->setFixedSize(MulDiv(m_Template.cx, units.cx, 4), MulDiv(m_Template.cy, units.cy, 8));
    st->title = m_Template.caption ? m_Template.caption : u"";
    root->setWindowTitle(detail::ToQString(st->title));
    // A page starts hidden and stays so until ShowWindow is called, since Create for a page does
    // not show it.
    if (child)
        root->hide();

    for (std::size_t i = 0; i < m_Template.controlCount; ++i)
    {
        const ControlTemplate& t = m_Template.controls[i];
        int id = t.id;
        QWidget* w = detail::CreateControlWidget(t, root, st->context, [this, id](Notify n) { Dispatch(id, n); });
        st->controls.push_back({id, t.kind, t.style, w, t.text ? t.text : u""});
    }
    // Group boxes are drawn behind the controls they surround, wherever the template lists them.
    for (ControlRec& rec : st->controls)
        if (rec.kind == ControlKind::GroupBox)
            rec.widget->lower();
    for (ControlRec& rec : st->controls)
        detail::GrowToText(*st, rec);
    detail::NameControls(*st);
    m_State = std::move(st);
}

void Dialog::Destroy(bool notify)
{
    // The flag makes a second call harmless, for example when OnDestroy itself calls
    // DestroyWindow.
    if (!m_State || m_State->destroying)
        return;
    m_State->destroying = true;
    if (notify)
    {
        // The state is still in place here, so OnDestroy can read the controls for the last time.
        detail::HandlerScope scope;
        OnDestroy();
    }
    // A copy is walked because each child removes itself from the owner's list while it is
    // destroyed, which would upset iteration over the list itself.
    std::vector<Dialog*> children = m_State->children;
    for (Dialog* child : children)
        child->Destroy(notify);
    // From here on the dialog counts as closed: IsOpen is false and FindRec finds nothing, while
    // the local keeps the widgets reachable for the rest of the teardown.
    std::unique_ptr<DialogState> st = std::move(m_State);
    for (auto& timer : st->timers)
        timer.second->stop();
    if (st->owner)
    {
        if (DialogState* ownerState = detail::Access::State(*st->owner))
        {
            auto& list = ownerState->children;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
    delete st->context; // cuts every connection to this dialog
    if (auto* window = dynamic_cast<detail::DialogWindow*>(st->root))
        window->Detach();
    st->root->hide();
    // Under a handler, or inside its own modal loop, the widgets may still be on the call stack:
    // delete them from the event loop.
    if (detail::HandlerScope::Active() || st->inLoop)
        st->root->deleteLater();
    else
        delete st->root;
}

// Answers -1 when the dialog could not be started, otherwise the code given to EndDialog, or
// IDCANCEL if the dialog was destroyed before it could be read. The object can be run again
// afterwards, since the state is built anew each time.
int Dialog::DoModal()
{
    if (!UiSession::Exists())
    {
        Diagnose(Name(*this) + ": no UI session");
        return -1;
    }
    if (IsOpen())
    {
        Diagnose(Name(*this) + " is already open");
        return -1;
    }
    Dialog* owner = Owner();
    Build(owner, owner ? detail::TopWindowOf(*owner) : nullptr, false);
    m_State->modal = true;
    bool focus;
    {
        detail::HandlerScope scope;
        focus = OnInitDialog();
    }
    bool shown = false;
    // OnInitDialog may have ended or destroyed the dialog; in both cases the window is never shown
    // and the loop never starts.
    if (m_State && !m_State->ended)
    {
        if (focus)
            FocusFirstControl(*m_State);
        m_State->shown = shown = true;
        // Set before the hook runs, so that an EndDialog from the hook or a handler also reaches
        // the QDialog, and a Destroy in that time postpones deleting the widgets.
        m_State->inLoop = true;
        if (detail::UiHooks* hooks = detail::GetHooks())
            hooks->DialogLoopStarting(*this);
        // The hook may have closed the dialog as well, so the state is tested once more before
        // exec.
        if (m_State && !m_State->ended)
        {
            RunningModals().push_back(this);
            static_cast<QDialog*>(m_State->root)->exec();
            auto& running = RunningModals();
            running.erase(std::remove(running.begin(), running.end(), this), running.end());
        }
        if (m_State)
            m_State->inLoop = false;
    }
    // The code is read before Destroy, which gives up the state that holds it.
    int code = m_State ? m_State->endCode : IDCANCEL;
    Destroy(true);
    if (detail::UiHooks* hooks = detail::GetHooks())
        hooks->DialogClosed(*this, code, shown);
    return code;
}

// Only records the result and stops the loop or hides the window; the state stays. A modal dialog
// is destroyed by DoModal once exec returns, a modeless one remains open, though hidden, until
// DestroyWindow or its destructor.
void Dialog::EndDialog(int result)
{
    if (!m_State)
    {
        Diagnose(Name(*this) + ": EndDialog without a window");
        return;
    }
    m_State->ended = true;
    m_State->endCode = result;
    if (m_State->modal)
    {
        // Before the loop has started there is nothing to stop: DoModal sees the ended flag and
        // skips exec.
        if (m_State->inLoop)
            static_cast<QDialog*>(m_State->root)->done(result);
    }
    else
        m_State->root->hide();
}

bool Dialog::Create()
{
    if (!UiSession::Exists() || IsOpen())
    {
        Diagnose(Name(*this) + ": cannot create (no UI session, or already open)");
        return false;
    }
    Dialog* owner = Owner();
    Build(owner, owner ? detail::TopWindowOf(*owner) : nullptr, false);
    bool focus;
    {
        detail::HandlerScope scope;
        focus = OnInitDialog();
    }
    // False here means that OnInitDialog destroyed the window. If it only called EndDialog, the
    // window stays hidden and the answer is still true.
    if (!m_State)
        return false;
    if (!m_State->ended)
        m_State->root->show();
    if (focus)
        FocusFirstControl(*m_State);
    return true;
}

bool Dialog::Create(const Control& parent)
{
    // The dialog that holds the control becomes the owner, whatever parent the constructor was
    // given, so the page is destroyed along with it.
    Dialog* owner = detail::Access::DialogOf(parent);
    ControlRec* rec = parent.IsNull() ? nullptr : detail::Access::Rec(parent);
    if (!UiSession::Exists() || IsOpen() || !rec)
    {
        Diagnose(Name(*this) + ": cannot create as a child (no parent control, or already open)");
        return false;
    }
    Build(owner, rec->widget.data(), true);
    // The page's controls follow the control that holds it (and the pages before) in Tab order.
    QWidget* holder = rec->widget;
    // Walks the focus chain, which is a ring, for as long as it stays inside the holder, and
    // remembers the last tab stop that is not part of the new page. With a first page holding A1
    // and A2, previous ends at A2, and the new B1 and B2 follow as A1, A2, B1, B2.
    QWidget* previous = holder;
    for (QWidget* w = holder->nextInFocusChain(); w != holder && holder->isAncestorOf(w); w = w->nextInFocusChain())
        if (w != m_State->root && !m_State->root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            previous = w;
    for (ControlRec& control : m_State->controls)
        if (control.widget && (control.widget->focusPolicy() & Qt::TabFocus))
        {
            QWidget::setTabOrder(previous, control.widget);
            previous = control.widget;
        }
    {
        detail::HandlerScope scope;
        // The answer is ignored: creating a page does not move the focus.
        OnInitDialog();
    }
    return m_State != nullptr;
}

void Dialog::DestroyWindow()
{
    Destroy(true);
}

bool Dialog::IsOpen() const
{
    return m_State != nullptr;
}

// Runs DoDataExchange in the given direction; false means that a field was refused or that there
// is no window.
bool Dialog::UpdateData(bool saveAndValidate)
{
    if (!m_State)
    {
        Diagnose(Name(*this) + ": UpdateData without a window");
        return false;
    }
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void Dialog::SetWindowText(std::u16string_view text)
{
    if (!m_State)
        return;
    m_State->title = std::u16string(text);
    m_State->root->setWindowTitle(detail::ToQString(text));
}

std::u16string Dialog::GetWindowText() const
{
    return m_State ? m_State->title : std::u16string();
}

void Dialog::SetIcon(const Image& icon, bool big)
{
    const detail::ImageData* data = detail::Access::Data(icon);
    if (!m_State || !data)
        return;
    (void)big; // one icon holds both sizes; the desktop picks
    // Pixmaps add up in the one icon, so a second call with another size adds to the first instead
    // of replacing it.
    m_State->icon.addPixmap(QPixmap::fromImage(data->image));
    m_State->root->setWindowIcon(m_State->icon);
}

Rect Dialog::GetClientRect() const
{
    if (!m_State)
        return {};
    return {0, 0, m_State->root->width(), m_State->root->height()};
}

void Dialog::SetClientSize(int width, int height)
{
    if (!m_State)
        return;
    // The size is fixed, so the user cannot resize the window; negative values count as 0.
    m_State->root->setFixedSize(std::max(0, width), std::max(0, height));
}

Rect Dialog::MapDialogRect(const Rect& du) const
{
    // With base units of 6 by 13, the rectangle 8, 16, 40, 48 becomes 12, 26, 60, 78 pixels.
    const BaseUnits units = DialogBaseUnits();
    return {MulDiv(du.left, units.cx, 4), MulDiv(du.top, units.cy, 8), MulDiv(du.right, units.cx, 4),
            MulDiv(du.bottom, units.cy, 8)};
}

void Dialog::MoveWindow(const Rect& rect)
{
    if (!m_State)
        return;
    m_State->root->setFixedSize(std::max(0, rect.Width()), std::max(0, rect.Height()));
    m_State->root->move(rect.left, rect.top);
}

void Dialog::BringWindowToTop()
{
    if (m_State)
        m_State->root->raise();
}

void Dialog::ShowWindow(bool show)
{
    if (!m_State)
        return;
    // Hiding a QDialog ends its exec, so the modal loop would finish without any result from
    // EndDialog.
    if (!show && m_State->inLoop)
    {
        Diagnose(Name(*this) + ": a running modal dialog cannot be hidden");
        return;
    }
    m_State->root->setVisible(show);
}

bool Dialog::IsWindowVisible() const
{
    if (!m_State)
        return false;
    QWidget* root = m_State->root;
    // A page is judged only up to its top window, so it can count as visible while that window is
    // not yet shown; any other dialog must really be on screen.
    return m_State->child ? root->isVisibleTo(root->window()) : root->isVisible();
}

bool Dialog::SetTimer(unsigned id, unsigned ms)
{
    if (!m_State)
        return false;
    // An id that is already in use keeps its timer and its single connection and is only restarted
    // with the new interval.
    QTimer*& timer = m_State->timers[id];
    if (!timer)
    {
        timer = new QTimer(m_State->root);
        QObject::connect(timer, &QTimer::timeout, m_State->context, [this, id] {
            detail::HandlerScope scope;
            OnTimer(id);
        });
    }
    // The upper bound keeps the value within int, which QTimer takes; an interval of 0 becomes 10.
    timer->start(static_cast<int>(std::clamp(ms, 10u, 0x7FFFFFFFu))); // the framework's minimum
    return true;
}

bool Dialog::KillTimer(unsigned id)
{
    if (!m_State)
        return false;
    auto it = m_State->timers.find(id);
    if (it == m_State->timers.end())
        return false;
    it->second->stop();
    it->second->deleteLater(); // it may be the timer whose tick runs now
    m_State->timers.erase(it);
    return true;
}

// Checks an id before a handle is given out. A closed dialog, an unknown id or the wrong kind is
// reported and yields a null handle, so asking GetEdit for a combo box does not return an Edit
// that acts on it.
Control Dialog::Find(int id, ControlKind kind, bool anyKind)
{
    if (!m_State)
    {
        Diagnose(Name(*this) + " is not open (control " + std::to_string(id) + ")");
        return {};
    }
    ControlRec* rec = detail::FindRec(*this, id);
    if (!rec)
    {
        Diagnose(Name(*this) + " has no control " + std::to_string(id));
        return {};
    }
    // Push buttons and check boxes share the Button handle, so a request for a push button accepts
    // both.
    bool buttonFamily = kind == ControlKind::PushButton &&
                        (rec->kind == ControlKind::PushButton || rec->kind == ControlKind::CheckBox);
    if (!anyKind && rec->kind != kind && !buttonFamily)
    {
        Diagnose(Name(*this) + ": control " + std::to_string(id) + " is a " + KindName(rec->kind) + ", not a " +
                 KindName(kind));
        return {};
    }
    return Control(this, id);
}

template <class T>
T Dialog::Typed(int id, ControlKind kind)
{
    return Find(id, kind, false).IsNull() ? T() : T(this, id);
}

Control Dialog::GetItem(int id) { return Find(id, ControlKind::Text, true); }
Button Dialog::GetButton(int id) { return Typed<Button>(id, ControlKind::PushButton); } // check boxes too
ComboBox Dialog::GetComboBox(int id) { return Typed<ComboBox>(id, ControlKind::ComboBox); }
TabControl Dialog::GetTabControl(int id) { return Typed<TabControl>(id, ControlKind::TabControl); }
Trackbar Dialog::GetTrackbar(int id) { return Typed<Trackbar>(id, ControlKind::Trackbar); }
ProgressBar Dialog::GetProgressBar(int id) { return Typed<ProgressBar>(id, ControlKind::ProgressBar); }
IpAddress Dialog::GetIpAddress(int id) { return Typed<IpAddress>(id, ControlKind::IpAddress); }
Picture Dialog::GetPicture(int id) { return Typed<Picture>(id, ControlKind::Picture); }
Edit Dialog::GetEdit(int id) { return Typed<Edit>(id, ControlKind::Edit); }

bool Dialog::HasItem(int id) const
{
    return detail::FindRec(*this, id) != nullptr;
}

int Dialog::GetFocusId() const
{
    if (!m_State)
        return 0;
    QWidget* root = m_State->root;
    // The focus may sit on a widget inside a control, so the search climbs through the parents
    // until one of them is a control of this dialog. For a page, the focus may also lie elsewhere
    // in the same window.
    for (QWidget* w = root->window()->focusWidget(); w && w != root; w = w->parentWidget())
    {
        for (const ControlRec& rec : m_State->controls)
            if (rec.widget == w)
                return rec.id;
        if (w->property(kRootProperty).toBool())
            return 0; // inside a child dialog, or another dialog altogether
    }
    return 0;
}

// Handlers belong to the dialog object and not to its window, so they survive closing and
// reopening. For the same id and notification the one registered first is used.
void Dialog::On(int id, Notify notification, std::function<void()> handler)
{
    m_Handlers.push_back({id, notification, std::move(handler)});
}

void Dialog::Dispatch(int id, Notify notification)
{
    detail::HandlerScope scope;
    // A handler registered for IDOK or IDCANCEL replaces the default: OnOK or OnCancel then runs
    // only if the handler calls it.
    for (const Handler& h : m_Handlers)
        if (h.id == id && h.notification == notification)
        {
            // Registering may reallocate m_Handlers and so destroy the function object while it
            // runs; the copy keeps it alive.
            std::function<void()> fn = h.fn; // the handler may register others
            fn();
            return;
        }
    if (notification == Notify::Clicked && id == IDOK)
        OnOK();
    else if (notification == Notify::Clicked && id == IDCANCEL)
        OnCancel();
}

// Cancels as if the IDCANCEL button had been clicked. A disabled button blocks this, but a dialog
// without such a button can still be cancelled.
void Dialog::CancelCommand()
{
    ControlRec* cancel = detail::FindRec(*this, IDCANCEL);
    if (cancel && !cancel->widget->isEnabled())
        return;
    Dispatch(IDCANCEL, Notify::Clicked);
}

void Dialog::DefaultCommand()
{
    if (!m_State)
        return;
    // A focused push button takes precedence over the default one. If it is disabled or hidden
    // nothing happens, and the default button is not tried instead.
    QWidget* focus = m_State->root->window()->focusWidget();
    if (auto* pushed = qobject_cast<QPushButton*>(focus))
    {
        if (pushed->isEnabled() && pushed->isVisible())
            pushed->click();
        return;
    }
    for (ControlRec& rec : m_State->controls)
        if (rec.kind == ControlKind::PushButton && (rec.style & BS_DEFPUSHBUTTON) && rec.widget)
        {
            if (rec.widget->isEnabled() && rec.widget->isVisible())
                static_cast<QPushButton*>(rec.widget.data())->click();
            return;
        }
}

// Loads the members into the controls, so they must have their values before the dialog is opened.
// An override that does not call this version has to call UpdateData(false) itself if it wants
// them shown.
bool Dialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void Dialog::OnOK()
{
    // A refused field keeps the dialog open, with the focus on that field.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void Dialog::OnCancel()
{
    // Nothing is saved from the controls, so the members keep what they held.
    EndDialog(IDCANCEL);
}

void Dialog::OnTimer(unsigned) {}
void Dialog::OnDestroy() {}
void Dialog::DoDataExchange(DataExchange&) {}

} // namespace platform::ui
