// Inside the dialog layer: the Qt widgets that stand for the framework's windows, the record of
// an open dialog, and the hooks the test driver uses. Only the layer's sources and its own tests
// include this header; it is the one place where Qt types meet the layer's types.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Image.h"
#include "platform/ui/Template.h"

#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::detail
{

QString ToQString(std::u16string_view text);
std::u16string FromQString(const QString& text);
QString ToDisplay(std::u16string_view text); // "\r\n" to "\n", for what a widget shows

struct ImageData
{
    QImage image;
};

// One control of an open dialog. Captions are kept as given, so that reading them back answers
// exactly what was set (the widget may show them changed: line breaks, mnemonics).
struct ControlRec
{
    int id;
    ControlKind kind;
    std::uint32_t style;
    QPointer<QWidget> widget;
    std::u16string text;
};

// The window of an open dialog. Every connection from a widget to the dialog has `context` as
// its receiver, so deleting the context cuts them all at once when the window goes.
struct DialogState
{
    QWidget* root = nullptr; // a DialogWindow, or a plain widget for a child dialog
    QObject* context = nullptr;
    bool child = false;
    bool modal = false;
    bool inLoop = false; // the modal loop runs
    bool shown = false;  // the modal loop was entered at least once
    bool ended = false;  // EndDialog was called
    bool destroying = false;
    int endCode = IDCANCEL;
    std::u16string title;
    QIcon icon;
    std::vector<ControlRec> controls;
    std::map<unsigned, QTimer*> timers;
    std::vector<Dialog*> children; // pages in this dialog's controls, and the windows it owns
    Dialog* owner = nullptr;       // the dialog that holds this page, or owns this window
};

// Friend of the public classes, for the layer's own sources.
struct Access
{
    static DialogState* State(const Dialog& d) { return d.m_State.get(); }
    static void Dispatch(Dialog& d, int id, Notify n) { d.Dispatch(id, n); }
    static void CancelCommand(Dialog& d) { d.CancelCommand(); }
    static void DefaultCommand(Dialog& d) { d.DefaultCommand(); }
    static ControlRec* Rec(const Control& c) { return c.Rec(); }
    static Dialog* DialogOf(const Control& c) { return c.m_Dialog; }
    static const ImageData* Data(const Image& i) { return i.m_Data.get(); }
    static Image Make(std::shared_ptr<const ImageData> data)
    {
        Image i;
        i.m_Data = std::move(data);
        return i;
    }
};

ControlRec* FindRec(const Dialog& dialog, int id);
QWidget* TopWindowOf(const Dialog& dialog); // the top-level window holding the dialog, or nullptr

// Counts the open scopes of one kind; Active() while any is.
template <class Tag>
class ScopeCount
{
public:
    ScopeCount() { ++s_Depth; }
    ~ScopeCount() { --s_Depth; }
    ScopeCount(const ScopeCount&) = delete;
    ScopeCount& operator=(const ScopeCount&) = delete;
    static bool Active() { return s_Depth > 0; }

private:
    static inline int s_Depth = 0;
};

// Changes made from code run under this guard; the signals that stand for user actions are
// ignored while it is held.
using ProgrammaticChange = ScopeCount<struct ProgrammaticTag>;

// Handlers, timers and initialisation run under this count; a window destroyed meanwhile is
// deleted once control is back in the event loop, not under the code that is using it.
using HandlerScope = ScopeCount<struct HandlerTag>;

// What the test driver is told. Without hooks, boxes are real and diagnostics go to stderr.
class UiHooks
{
public:
    virtual ~UiHooks() = default;
    virtual void DialogLoopStarting(Dialog& dialog) = 0;
    virtual void DialogClosed(Dialog& dialog, int result, bool shown) = 0;
    virtual int BoxShown(Dialog* owner, std::u16string_view text, std::u16string_view caption, unsigned type) = 0;
    virtual void Diagnostic(const std::string& message) = 0;
};
UiHooks* GetHooks();
void SetHooks(UiHooks* hooks);

// A misuse of the layer by its caller (a missing control id, a dialog that is not open).
void Diagnose(const std::string& message);

// The fixed dialog font (the session's application font).
QFont DialogFont();

// The top-level window of a dialog. Keys and the close box go back to the dialog; Qt's own ways
// of ending a dialog (accept, reject) do nothing, so that only EndDialog ends it.
class DialogWindow final : public QDialog
{
public:
    DialogWindow(Dialog& owner, QWidget* parent, bool closeBox);
    void Detach() { m_Owner = nullptr; } // the dialog's window is being destroyed
    Dialog* Owner() const { return m_Owner; }

    void accept() override {}
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Dialog* m_Owner;
};

// A tab control: the row of tabs over a framed display area. Pages are children of this widget,
// placed by their dialogs inside the area that AdjustRect gives.
class TabFrame final : public QWidget
{
public:
    explicit TabFrame(QWidget* parent);
    QTabBar* Bar() const { return m_Bar; }
    QRect AdjustRect(bool larger, const QRect& rect) const;
    int TabsWidth() const; // the width all tabs need to show their whole texts

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* m_Bar;
    QFrame* m_Frame;
    int m_BarHeight;
};

// A group box drawn as the framework draws one: the frame line at half the title's height, so a
// control placed a line below the box's top stays clear of it.
class GroupFrame final : public QGroupBox
{
public:
    GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}
    static int TitleHeight(const QWidget* w);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An IP address control: four fields of up to three digits, one Tab stop. A '.' or a third digit
// moves on to the next field, Backspace in an empty field back to the one before, as users
// expect of such controls. The fields fill the frame at any size.
class IpAddressField final : public QFrame
{
public:
    explicit IpAddressField(QWidget* parent);
    QLineEdit* Field(int i) const { return m_Fields[static_cast<std::size_t>(i)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override; // the frame of a line edit

private:
    std::array<QLineEdit*, 4> m_Fields;
};

// The smallest size at which the control shows its whole text (for a word-wrapped label: at its
// present width); its present size where no text is shown.
QSize TextFit(const ControlRec& rec);

// Lets a label grow downwards, a push button sideways and a check box to the right until its
// text fits, where the grown control stays inside the client area (and inside the group box
// around it) and covers no other control; else it keeps its place.
void GrowToText(DialogState& st, ControlRec& rec);

// Gives every control of an open dialog its accessible name: its own caption, or for a control
// without one (edit, list, slider, ...) the caption of the label before it in the template.
void NameControls(DialogState& st);

// Makes the widget of one template control inside parent, placed from dialog units; notify is
// called for user actions only.
QWidget* CreateControlWidget(const ControlTemplate& t, QWidget* parent, QObject* context,
                             std::function<void(Notify)> notify);

} // namespace platform::ui::detail
