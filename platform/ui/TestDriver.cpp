/*
 * Runs dialogs and message boxes from a script instead of a user. The script holds two queues, one
 * of dialogs and one of boxes, and is installed as the layer's UiHooks: a starting modal loop or a
 * box is matched with the front entry of its queue, and a mismatch goes to the failure sink. A
 * dialog's step gets a DialogDriver, which finds controls by id, refuses those a user could not
 * operate and acts on the Qt widgets. Expectations must be queued before the window they describe
 * opens; leftovers are reported when the driver is destroyed.
 */
#include "platform/ui/TestDriver.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>

#include <algorithm>
#include <deque>

namespace platform::ui
{

using detail::Access;
using detail::ControlRec;

namespace
{

std::string Utf8(std::u16string_view text)
{
    return detail::ToQString(text).toStdString();
}

std::string Name(const Dialog& d)
{
    return "dialog " + std::to_string(d.GetTemplateId());
}

std::string BoxName(std::u16string_view caption, std::u16string_view text, unsigned type)
{
    return "box \"" + Utf8(caption) + "\" (type " + std::to_string(type) + "): \"" + Utf8(text) + "\"";
}

// The answer MessageBox gives for a closed box. It is used when the script supplies no usable
// answer, so the calling code can carry on after the failure is recorded.
int Dismissed(unsigned type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

// Tells whether a button of this set could give the answer: IDCANCEL is refused for MB_YESNO, for
// example, since no real box would return it.
bool Answers(unsigned type, int answer)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    default: return answer == IDOK;
    }
}

} // namespace

// The hook object itself. The driver owns it, and the global hook pointer refers to it from the
// driver's constructor until its destructor.
struct UiTestDriver::Script final : detail::UiHooks
{
    struct Step
    {
        int templateId;
        std::function<void(DialogDriver&)> fn;
    };
    struct Box
    {
        std::u16string text;
        std::u16string caption;
        unsigned type;
        int answer;
        // Template id of the expected owner, kNoOwner for a box without one, or kAnyOwner to skip
        // the comparison.
        int owner;
    };

    UiTestDriver* driver = nullptr;
    FailureSink fail;
    detail::UiHooks* previous = nullptr;
    std::deque<Step> steps;
    std::deque<Box> boxes;
    std::vector<ShownBox> shown;
    std::vector<ClosedDialog> closed;
    unsigned guardMs = 20000;

    void DialogLoopStarting(Dialog& d) override
    {
        QObject* context = Access::State(d)->context; // dies with the window: so do these calls
        // Keeps a step that leaves its dialog open from blocking the test run: after guardMs the
        // failure is recorded and the dialog is ended with IDCANCEL.
        QTimer::singleShot(static_cast<int>(guardMs), context, [this, &d] {
            fail(Name(d) + " is still open after the hang guard; cancelled");
            d.EndDialog(IDCANCEL);
        });
        // Only the front step is compared, so dialogs must open in script order. On a mismatch the
        // step stays queued for a later dialog, while the unexpected one is cancelled.
        if (steps.empty() || steps.front().templateId != d.GetTemplateId())
        {
            fail(Name(d) + " opened, but the script expected " +
                 (steps.empty() ? std::string("no dialog") : "dialog " + std::to_string(steps.front().templateId)) +
                 "; cancelled");
            QTimer::singleShot(0, context, [&d] { d.EndDialog(IDCANCEL); });
            return;
        }
        // The function is moved out and its entry popped before it runs, so a dialog opened from
        // inside the step is matched with the next entry. The zero timer delays the call until the
        // event loop processes events.
        std::function<void(DialogDriver&)> fn = std::move(steps.front().fn);
        steps.pop_front();
        QTimer::singleShot(0, context, [this, &d, fn] {
            DialogDriver dd(*driver, d);
            fn(dd);
        });
    }

    void DialogClosed(Dialog& d, int result, bool wasShown) override
    {
        closed.push_back({d.GetTemplateId(), result, wasShown});
    }

    // Unlike a dialog step, the front box is used up even when it differs, so one wrong box does
    // not shift the comparison of those after it. Each box is recorded with the answer it really
    // got.
    int BoxShown(Dialog* owner, std::u16string_view text, std::u16string_view caption, unsigned type) override
    {
        int ownerId = owner ? owner->GetTemplateId() : kNoOwner;
        int answer = Dismissed(type);
        if (boxes.empty())
            fail("unexpected " + BoxName(caption, text, type));
        else
        {
            Box expected = std::move(boxes.front());
            boxes.pop_front();
            // MessageBox has already reduced type to button and icon bits, so an expected type
            // with other bits set cannot match.
            if (expected.text != text || expected.caption != caption || expected.type != type ||
                (expected.owner != kAnyOwner && expected.owner != ownerId))
                fail("shown " + BoxName(caption, text, type) + " owned by " + std::to_string(ownerId) +
                     ", but the script expected " + BoxName(expected.caption, expected.text, expected.type) +
                     " owned by " + std::to_string(expected.owner));
            else if (!Answers(type, expected.answer))
                fail("the script answers " + std::to_string(expected.answer) + " to " + BoxName(caption, text, type));
            else
                answer = expected.answer;
        }
        shown.push_back({ownerId, std::u16string(text), std::u16string(caption), type, answer});
        return answer;
    }

    // Messages that would go to stderr without a hook become test failures here.
    void Diagnostic(const std::string& message) override { fail("ui: " + message); }
};

// The sink is stored before the check for a previous driver, because Fail reports through it.
UiTestDriver::UiTestDriver(FailureSink fail) : m_Script(std::make_unique<Script>())
{
    m_Script->driver = this;
    m_Script->fail = std::move(fail);
    m_Script->previous = detail::GetHooks();
    if (m_Script->previous)
        Fail("a second test driver was made while another runs");
    detail::SetHooks(m_Script.get());
}

// Entries still queued are windows that did not appear. The previous hooks go back in the body,
// before the members are destroyed, so the global pointer is not left on a dead Script.
UiTestDriver::~UiTestDriver()
{
    for (const Script::Step& step : m_Script->steps)
        Fail("the script expected dialog " + std::to_string(step.templateId) + ", which never opened");
    for (const Script::Box& box : m_Script->boxes)
        Fail("the script expected " + BoxName(box.caption, box.text, box.type) + ", which never showed");
    detail::SetHooks(m_Script->previous);
}

void UiTestDriver::ExpectDialog(int templateId, std::function<void(DialogDriver&)> step)
{
    m_Script->steps.push_back({templateId, std::move(step)});
}

void UiTestDriver::ExpectBox(std::u16string text, std::u16string caption, unsigned type, int answer, int owner)
{
    m_Script->boxes.push_back({std::move(text), std::move(caption), type, answer, owner});
}

// For a dialog that is already open; nothing is taken from the script. A closed dialog still gets
// a driver, whose control actions then report their own failures.
DialogDriver UiTestDriver::Drive(Dialog& dialog)
{
    if (!dialog.IsOpen())
        Fail(Name(dialog) + " is not open");
    return DialogDriver(*this, dialog);
}

void UiTestDriver::SetHangGuard(unsigned ms)
{
    m_Script->guardMs = ms;
}

const std::vector<UiTestDriver::ShownBox>& UiTestDriver::Boxes() const
{
    return m_Script->shown;
}

const std::vector<UiTestDriver::ClosedDialog>& UiTestDriver::Dialogs() const
{
    return m_Script->closed;
}

void UiTestDriver::Fail(const std::string& message) const
{
    m_Script->fail(message);
}

// ---------------------------------------------------------------------------------------------

std::string DialogDriver::What(int id, const char* action) const
{
    return std::string(action) + " " + std::to_string(id) + " in " + Name(m_Dialog);
}

// Finds a control and checks that a user could operate it. The tests run in order and the first
// that fails gives the reason; the failure is reported here, so callers just return on null.
// Enabled and visible take the parents into account, so a control on a hidden page is refused.
ControlRec* DialogDriver::Usable(int id, const char* action, std::initializer_list<ControlKind> kinds,
                                 const char* kindName) const
{
    const char* reason = nullptr;
    ControlRec* rec = m_Valid ? detail::FindRec(m_Dialog, id) : nullptr;
    if (!m_Valid)
        reason = "no such page";
    else if (!rec)
        reason = m_Dialog.IsOpen() ? "no such control" : "the dialog is not open";
    else if (std::find(kinds.begin(), kinds.end(), rec->kind) == kinds.end())
        reason = kindName;
    else if (!rec->widget->isEnabled())
        reason = "the control is disabled";
    else if (!rec->widget->isVisible())
        reason = "the control is not visible";
    if (!reason)
        return rec;
    m_Driver.Fail(What(id, action) + ": " + reason);
    return nullptr;
}

// Looks among the direct child dialogs only. When none matches, the result is marked invalid, so
// later control actions on it fail with "no such page" and do not touch the parent's controls.
DialogDriver DialogDriver::Page(int templateId) const
{
    if (detail::DialogState* st = Access::State(m_Dialog))
        for (Dialog* child : st->children)
            if (child->GetTemplateId() == templateId && Access::State(*child)->child)
                return DialogDriver(m_Driver, *child);
    m_Driver.Fail(Name(m_Dialog) + " holds no page " + std::to_string(templateId));
    return DialogDriver(m_Driver, m_Dialog, false);
}

void DialogDriver::Click(int id)
{
    // click() changes the state of a check box before it emits clicked, the order in which a
    // user's click works.
    if (ControlRec* rec = Usable(id, "click", {ControlKind::PushButton, ControlKind::CheckBox}, "not a button"))
        static_cast<QAbstractButton*>(rec->widget.data())->click();
}

void DialogDriver::Select(int id, int index)
{
    ControlRec* rec = Usable(id, "select in", {ControlKind::ComboBox}, "not a combo box");
    if (!rec)
        return;
    auto* c = static_cast<QComboBox*>(rec->widget.data());
    if (index < 0 || index >= c->count())
    {
        m_Driver.Fail(What(id, "select in") + ": no item " + std::to_string(index));
        return;
    }
    // setCurrentIndex does not emit activated by itself. The signal is sent even if the index was
    // current already, as when a user picks the same item again.
    c->setCurrentIndex(index);
    Q_EMIT c->activated(index); // what the list does when the user picks an item
}

void DialogDriver::SelectTab(int id, int index)
{
    ControlRec* rec = Usable(id, "select tab in", {ControlKind::TabControl}, "not a tab control");
    if (!rec)
        return;
    QTabBar* bar = static_cast<detail::TabFrame*>(rec->widget.data())->Bar();
    // A disabled tab is refused like a missing one, because setCurrentIndex is a call from code
    // and not a user's click.
    if (index < 0 || index >= bar->count() || !bar->isTabEnabled(index))
    {
        m_Driver.Fail(What(id, "select tab in") + ": no tab " + std::to_string(index));
        return;
    }
    bar->setCurrentIndex(index);
}

void DialogDriver::Type(int id, std::u16string_view text)
{
    ControlRec* rec = Usable(id, "type into", {ControlKind::Edit, ControlKind::IpAddress}, "not an edit control");
    if (!rec)
        return;
    QWidget* w = rec->widget;
    if (rec->kind == ControlKind::IpAddress)
    {
        auto* ip = static_cast<detail::IpAddressField*>(w);
        for (int i = 0; i < 4; ++i)
        {
            std::size_t dot = text.find(u'.');
            ip->Field(i)->selectAll();
            ip->Field(i)->insert(detail::ToQString(text.substr(0, dot)));
            text = dot == std::u16string_view::npos ? std::u16string_view() : text.substr(dot + 1);
        }
    }
    else if (rec->style & ES_READONLY)
        m_Driver.Fail(What(id, "type into") + ": the edit is read-only");
    else if (auto* line = qobject_cast<QLineEdit*>(w))
    {
        // insert() replaces the selection and validates the result, which setText() would not do.
        line->selectAll();
        line->insert(detail::ToQString(text));
    }
    else
        static_cast<QPlainTextEdit*>(w)->setPlainText(detail::ToDisplay(text));
}

void DialogDriver::SetSlider(int id, int pos)
{
    // QSlider limits pos to its range, and a value equal to the current one raises no change
    // signal.
    if (ControlRec* rec = Usable(id, "move", {ControlKind::Trackbar}, "not a trackbar"))
        static_cast<QSlider*>(rec->widget.data())->setValue(pos);
}

void DialogDriver::Press(int key, const char* name)
{
    QWidget* window = detail::TopWindowOf(m_Dialog);
    if (!window)
    {
        m_Driver.Fail(std::string("press ") + name + " in " + Name(m_Dialog) + ": the dialog is not open");
        return;
    }
    // focusWidget() is the child that last asked for the focus in this window, even while the
    // window is not active, so keys reach it without real keyboard focus. sendEvent delivers at
    // once, and a key that the target ignores passes on to its parents.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void DialogDriver::PressEnter()
{
    Press(Qt::Key_Return, "Enter");
}

void DialogDriver::PressEscape()
{
    Press(Qt::Key_Escape, "Escape");
}

void DialogDriver::CloseBox()
{
    QWidget* window = detail::TopWindowOf(m_Dialog);
    if (!window)
        m_Driver.Fail("close " + Name(m_Dialog) + ": the dialog is not open");
    else if (!(window->windowFlags() & Qt::WindowCloseButtonHint))
        m_Driver.Fail("close " + Name(m_Dialog) + ": it has no close box");
    else
        window->close();
}

void DialogDriver::CheckLayout()
{
    for (const std::string& problem : LayoutProblems(m_Dialog))
        m_Driver.Fail(problem);
}

void DialogDriver::SavePicture(const std::string& path)
{
    if (!SaveDialogPicture(m_Dialog, path))
        m_Driver.Fail("the picture of " + Name(m_Dialog) + " could not be saved to " + path);
}

namespace
{

std::string Size(const QSize& s)
{
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

std::string ControlName(const ControlRec& rec)
{
    std::string name = "control " + std::to_string(rec.id);
    if (!rec.text.empty())
        name += " \"" + Utf8(rec.text) + "\"";
    return name;
}

// Adds one line per problem and then descends into the child dialogs. area is in the coordinates
// of the root's parent and is read only for a child dialog, which is why the outermost call can
// pass an empty rectangle.
void CollectProblems(const Dialog& dialog, const QRect& area, std::vector<std::string>& out)
{
    detail::DialogState* st = Access::State(dialog);
    if (!st)
    {
        out.push_back(Name(dialog) + " is not open");
        return;
    }
    const std::string where = Name(dialog) + ": ";
    QWidget* root = st->root;
    if (st->child && !area.contains(root->geometry()))
        out.push_back(where + "the page lies outside the display area of its tab control");
    std::vector<const ControlRec*> shown;
    // isHidden() is true only for a widget hidden itself, not for one inside a hidden parent, so
    // the controls of a page that is not on display are checked as well.
    for (const ControlRec& rec : st->controls)
        if (rec.widget && !rec.widget->isHidden())
            shown.push_back(&rec);
    for (const ControlRec* rec : shown)
    {
        const QRect g = rec->widget->geometry();
        const QSize need = detail::TextFit(*rec);
        if (need.width() > g.width() || need.height() > g.height())
            out.push_back(where + "the text of " + ControlName(*rec) + " does not fit: it needs " + Size(need) +
                          ", the control is " + Size(g.size()));
        if (!root->rect().contains(g))
            out.push_back(where + ControlName(*rec) + " lies outside the client area");
    }
    // Starting at i + 1 compares each pair once and no control with itself.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
        {
            const ControlRec* a = shown[i];
            const ControlRec* b = shown[j];
            // Two group boxes are not compared, so nested frames raise no report.
            if (a->kind == ControlKind::GroupBox && b->kind == ControlKind::GroupBox)
                continue;
            if (a->kind == ControlKind::GroupBox || b->kind == ControlKind::GroupBox)
            {
                const ControlRec* group = a->kind == ControlKind::GroupBox ? a : b;
                const ControlRec* inner = group == a ? b : a;
                const QRect g = group->widget->geometry();
                const QRect c = inner->widget->geometry();
                // The space inside the frame: 2 pixels off the left, right and bottom, and the
                // title's height off the top. A group at (10, 10) of 100x60 with a title height of
                // 12 leaves 96x46 at (12, 22). A control must lie wholly in that space or wholly
                // outside the group.
                const QRect clear = g.adjusted(2, detail::GroupFrame::TitleHeight(group->widget), -2, -2);
                if (g.intersects(c) && !clear.contains(c))
                    out.push_back(where + ControlName(*inner) + " runs into the frame of group box " +
                                  ControlName(*group));
                continue;
            }
            if (a->widget->geometry().intersects(b->widget->geometry()))
                out.push_back(where + ControlName(*a) + " and " + ControlName(*b) + " overlap");
        }
    for (Dialog* child : st->children)
    {
        detail::DialogState* cs = Access::State(*child);
        if (!cs || !cs->child)
            continue;
        // A page in a tab control has to stay within the tab's display area; under another parent
        // it may use the whole client rectangle.
        QRect display;
        if (auto* tab = dynamic_cast<detail::TabFrame*>(cs->root->parentWidget()))
            display = tab->AdjustRect(false, tab->rect());
        else if (QWidget* holder = cs->root->parentWidget())
            display = holder->rect();
        CollectProblems(*child, display, out);
    }
}

} // namespace

std::vector<std::string> LayoutProblems(const Dialog& dialog)
{
    std::vector<std::string> out;
    CollectProblems(dialog, QRect(), out);
    return out;
}

// Saves the top-level window that holds the dialog, so for a page the surrounding dialog is in the
// picture too. grab() does not include the window manager's frame, so a caption bar with the title
// is painted above the content. False means that no window exists or the file could not be
// written.
bool SaveDialogPicture(const Dialog& dialog, const std::string& path)
{
    QWidget* window = detail::TopWindowOf(dialog);
    if (!window)
        return false;
    window->ensurePolished();
    QPixmap body = window->grab();
    const qreal ratio = body.devicePixelRatio();
    const QSize size = body.deviceIndependentSize().toSize();
    QFont font = window->font();
    font.setBold(true);
    const int bar = QFontMetrics(font).height() + 8;
    // The image is allocated in device pixels but painted in logical ones: at ratio 2, a 300x200
    // window with a 24 pixel bar gives 600x448.
    QImage picture(QSize(size.width(), size.height() + bar) * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(QColor(0x3c, 0x4a, 0x5c));
    QPainter p(&picture);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, size.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               window->windowTitle());
    p.drawPixmap(QPoint(0, bar), body);
    p.end();
    const QString file = QString::fromStdString(path);
    // save() does not create folders, so the missing ones are made first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    return picture.save(file, "PNG");
}

// True once an end has been requested, even while the window still exists, and also when the
// window is gone.
bool DialogDriver::Ended() const
{
    detail::DialogState* st = Access::State(m_Dialog);
    return !st || st->ended;
}

// Handles events in place until the predicate holds, so timers and handlers keep running while a
// step waits. The predicate is tested first: if it already holds, no event is processed. After
// guardMs the wait is reported as a failure and false is returned.
bool DialogDriver::WaitUntil(const std::function<bool()>& done, std::string_view what)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // the predicate is looked at even when no other event comes
    wake.start(5);
    QEventLoop loop;
    while (!done())
    {
        if (clock.elapsed() > static_cast<qint64>(m_Driver.m_Script->guardMs))
        {
            m_Driver.Fail("still waiting after the hang guard for " + std::string(what));
            return false;
        }
        // Sleeps until an event arrives. The 5 ms timer bounds that sleep, so the time limit is
        // also tested regularly in an idle program.
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace platform::ui
