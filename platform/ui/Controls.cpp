/*
 * Carries out the operations of dialog controls, named and shaped after the Windows ones, on Qt
 * widgets. A control object holds a dialog and an id, and each call looks the record up again,
 * checks its kind and casts its widget to the matching Qt class. When the control is missing or of
 * another kind, setters do nothing and getters answer with a neutral value such as 0, -1 or an
 * empty string. Many of the setters keep a ProgrammaticChange object alive while they alter the
 * widget, because Qt emits its change signals for changes made by code too. Text and rectangles
 * are converted to and from Qt's forms at this boundary.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Image.h"
#include "platform/ui/Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>

#include <algorithm>

namespace platform::ui
{

using detail::ControlRec;
using detail::FromQString;
using detail::ProgrammaticChange;
using detail::ToDisplay;
using detail::ToQString;

namespace
{

// The cast is unchecked, so the kind is the only guard: a caller must name the widget class that
// belongs to the kind it passes.
template <class W>
W* As(ControlRec* rec, ControlKind kind)
{
    return rec && rec->kind == kind ? static_cast<W*>(rec->widget.data()) : nullptr;
}

// The edit behind an edit control, one-line or multi-line (one of the two is null).
struct EditWidgets
{
    QLineEdit* line = nullptr;
    QPlainTextEdit* multi = nullptr;
};

// The ES_MULTILINE bit in the stored style decides the cast, so it has to agree with the widget
// that was created. Both pointers stay null for a missing record or another kind, which callers
// must allow for.
EditWidgets EditOf(ControlRec* rec)
{
    EditWidgets e;
    if (rec && rec->kind == ControlKind::Edit)
    {
        if (rec->style & ES_MULTILINE)
            e.multi = static_cast<QPlainTextEdit*>(rec->widget.data());
        else
            e.line = static_cast<QLineEdit*>(rec->widget.data());
    }
    return e;
}

// The three dots are written even around blank fields: 10, blank, blank, 1 gives "10...1", and an
// empty control gives "...".
std::u16string IpText(detail::IpAddressField* ip)
{
    std::u16string s;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            s += u'.';
        s += FromQString(ip->Field(i)->text());
    }
    return s;
}

// Splits at the dots and always writes all four fields. "10.0" fills two and blanks the other two;
// in "1.2.3.4.5" the fifth part is dropped.
void SetIpText(detail::IpAddressField* ip, std::u16string_view text)
{
    for (int i = 0; i < 4; ++i)
    {
        std::size_t dot = text.find(u'.');
        ip->Field(i)->setText(ToQString(text.substr(0, dot)));
        // Without a further dot the rest becomes empty, so the remaining fields are blanked
        // instead of repeating the last part.
        text = dot == std::u16string_view::npos ? std::u16string_view() : text.substr(dot + 1);
    }
}

} // namespace

ControlRec* Control::Rec() const
{
    return m_Dialog ? detail::FindRec(*m_Dialog, m_Id) : nullptr;
}

bool Control::IsNull() const
{
    return Rec() == nullptr;
}

// A missing control also answers Text, so IsNull is needed to tell the two apart.
ControlKind Control::GetKind() const
{
    ControlRec* rec = Rec();
    return rec ? rec->kind : ControlKind::Text;
}

// Edits and address fields return early because their text lives in the widget, where the user can
// change it. The kinds that reach the end keep the text in the record, which GetWindowText reads
// back.
void Control::SetWindowText(std::u16string_view text)
{
    ControlRec* rec = Rec();
    if (!rec)
        return;
    ProgrammaticChange change;
    QWidget* w = rec->widget;
    switch (rec->kind)
    {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
        static_cast<QAbstractButton*>(w)->setText(ToDisplay(text));
        break;
    case ControlKind::GroupBox:
        static_cast<QGroupBox*>(w)->setTitle(ToDisplay(text));
        break;
    case ControlKind::Text:
        static_cast<QLabel*>(w)->setText(ToDisplay(text));
        break;
    case ControlKind::Edit:
    {
        EditWidgets e = EditOf(rec);
        // The record is known to be an edit here, so exactly one pointer is expected to be set and
        // no third case is needed.
        if (e.multi)
            e.multi->setPlainText(ToDisplay(text));
        else
            e.line->setText(ToQString(text));
        return;
    }
    case ControlKind::IpAddress:
        SetIpText(static_cast<detail::IpAddressField*>(w), text);
        return;
    case ControlKind::ComboBox: // a drop-down list shows its selection only
        return;
    case ControlKind::Picture:
    case ControlKind::TabControl:
    case ControlKind::Trackbar:
    case ControlKind::ProgressBar:
        break;
    }
    // Stores the caller's text as given, not the ToDisplay form shown by the widget. Pictures,
    // tabs, trackbars and progress bars show no text here but still remember it.
    rec->text = std::u16string(text);
    if (detail::DialogState* st = detail::Access::State(*m_Dialog))
    {
        detail::GrowToText(*st, *rec);
        detail::NameControls(*st);
    }
}

std::u16string Control::GetWindowText() const
{
    ControlRec* rec = Rec();
    if (!rec)
        return {};
    switch (rec->kind)
    {
    case ControlKind::Edit:
    {
        EditWidgets e = EditOf(rec);
        if (e.line)
            return FromQString(e.line->text());
        // Qt separates lines with a single LF, while callers get CR LF: "a" and "b" on two lines
        // come back as four units, not three.
        QString s = e.multi->toPlainText();
        s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return FromQString(s);
    }
    case ControlKind::ComboBox:
    {
        auto* c = static_cast<QComboBox*>(rec->widget.data());
        return c->currentIndex() < 0 ? std::u16string() : FromQString(c->currentText());
    }
    case ControlKind::IpAddress:
        return IpText(static_cast<detail::IpAddressField*>(rec->widget.data()));
    default:
        // The text as last stored, since the widget holds only its display form.
        return rec->text;
    }
}

void Control::EnableWindow(bool enable)
{
    if (ControlRec* rec = Rec())
        rec->widget->setEnabled(enable);
}

bool Control::IsWindowEnabled() const
{
    ControlRec* rec = Rec();
    // Asks whether this control itself was disabled. isEnabled would also be false when merely a
    // parent is disabled.
    return rec && !rec->widget->testAttribute(Qt::WA_ForceDisabled);
}

void Control::ShowWindow(bool show)
{
    if (ControlRec* rec = Rec())
        rec->widget->setVisible(show);
}

bool Control::IsWindowVisible() const
{
    ControlRec* rec = Rec();
    detail::DialogState* st = m_Dialog ? detail::Access::State(*m_Dialog) : nullptr;
    // Visibility is judged relative to the dialog's root, so a control counts as visible even
    // while the dialog itself is not on screen.
    return rec && st && rec->widget->isVisibleTo(st->root);
}

void Control::SetFocus()
{
    if (ControlRec* rec = Rec())
        rec->widget->setFocus(Qt::OtherFocusReason);
}

Rect Control::GetClientRect() const
{
    ControlRec* rec = Rec();
    if (!rec)
        return {};
    return {0, 0, rec->widget->width(), rec->widget->height()};
}

Rect Control::GetRect() const
{
    ControlRec* rec = Rec();
    if (!rec)
        return {};
    QRect g = rec->widget->geometry();
    // Right and bottom are exclusive, whereas QRect::right() is one less than left plus width.
    // Left 10 and width 50 give 60 here, not 59.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

Rect Control::GetIdealSize() const
{
    ControlRec* rec = Rec();
    if (!rec)
        return {};
    // The needed size goes into right and bottom with the origin at 0,0; the widget is not
    // resized.
    QSize need = detail::TextFit(*rec);
    return {0, 0, need.width(), need.height()};
}

void Control::MoveWindow(const Rect& rect)
{
    // A negative width or height becomes 0; the position is used as given.
    if (ControlRec* rec = Rec())
        rec->widget->setGeometry(rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
}

void Control::SetPosition(int x, int y)
{
    if (ControlRec* rec = Rec())
        rec->widget->move(x, y);
}

// ---------------------------------------------------------------------------------------------

void Button::SetCheck(bool checked)
{
    // Only check boxes are handled; a push button is left alone.
    if (auto* b = As<QCheckBox>(Rec(), ControlKind::CheckBox))
    {
        ProgrammaticChange change;
        b->setChecked(checked);
    }
}

bool Button::GetCheck() const
{
    auto* b = As<QCheckBox>(Rec(), ControlKind::CheckBox);
    return b && b->isChecked();
}

// ---------------------------------------------------------------------------------------------

void ComboBox::ResetContent()
{
    if (auto* c = As<QComboBox>(Rec(), ControlKind::ComboBox))
    {
        ProgrammaticChange change;
        c->clear();
    }
}

int ComboBox::AddString(std::u16string_view text)
{
    auto* c = As<QComboBox>(Rec(), ControlKind::ComboBox);
    if (!c)
        return -1;
    ProgrammaticChange change;
    // Must be read before the insertion. On an empty list the index is -1, addItem moves it to 0,
    // and the lines below put it back to -1.
    bool noSelection = c->currentIndex() < 0;
    c->addItem(ToQString(text), QVariant(static_cast<qlonglong>(0)));
    if (noSelection) // Qt selects a first item by itself; the framework leaves the list unselected
        c->setCurrentIndex(-1);
    return c->count() - 1;
}

int ComboBox::GetCount() const
{
    auto* c = As<QComboBox>(Rec(), ControlKind::ComboBox);
    return c ? c->count() : 0;
}

// An index out of range clears the selection and answers -1, so deliberately clearing it with -1
// gives the same answer as an error.
int ComboBox::SetCurSel(int index)
{
    auto* c = As<QComboBox>(Rec(), ControlKind::ComboBox);
    if (!c)
        return -1;
    ProgrammaticChange change;
    if (index < 0 || index >= c->count())
    {
        c->setCurrentIndex(-1);
        return -1;
    }
    c->setCurrentIndex(index);
    return index;
}

int ComboBox::GetCurSel() const
{
    auto* c = As<QComboBox>(Rec(), ControlKind::ComboBox);
    return c ? c->currentIndex() : -1;
}

// An index out of range gives an empty string, the same as an item without text.
std::u16string ComboBox::GetLBText(int index) const
{
    auto* c = As<QComboBox>(Rec(), ControlKind::ComboBox);
    if (!c || index < 0 || index >= c->count())
        return {};
    return FromQString(c->itemText(index));
}

int ComboBox::SetItemData(int index, std::int64_t data)
{
    auto* c = As<QComboBox>(Rec(), ControlKind::ComboBox);
    if (!c || index < 0 || index >= c->count())
        return -1;
    c->setItemData(index, QVariant(static_cast<qlonglong>(data)));
    return 0;
}

// -1 means a bad index or control, but an item that stores -1 reads the same.
std::int64_t ComboBox::GetItemData(int index) const
{
    auto* c = As<QComboBox>(Rec(), ControlKind::ComboBox);
    if (!c || index < 0 || index >= c->count())
        return -1;
    return c->itemData(index).toLongLong();
}

// ---------------------------------------------------------------------------------------------

int TabControl::InsertItem(int index, std::u16string_view text)
{
    auto* f = As<detail::TabFrame>(Rec(), ControlKind::TabControl);
    if (!f || index < 0)
        return -1;
    ProgrammaticChange change;
    // An index past the end appends: 9 with two tabs inserts at 2. Qt makes the first tab of an
    // empty bar current, which is a selection change made by code.
    return f->Bar()->insertTab(std::min(index, f->Bar()->count()), ToDisplay(text));
}

void TabControl::DeleteAllItems()
{
    if (auto* f = As<detail::TabFrame>(Rec(), ControlKind::TabControl))
    {
        // Covers the whole loop, because removing the current tab makes Qt select another one each
        // time.
        ProgrammaticChange change;
        while (f->Bar()->count() > 0)
            f->Bar()->removeTab(0);
    }
}

int TabControl::GetItemCount() const
{
    auto* f = As<detail::TabFrame>(Rec(), ControlKind::TabControl);
    return f ? f->Bar()->count() : 0;
}

std::u16string TabControl::GetItemText(int index) const
{
    auto* f = As<detail::TabFrame>(Rec(), ControlKind::TabControl);
    if (!f || index < 0 || index >= f->Bar()->count())
        return {};
    // This is the label in its display form, as InsertItem passed it through ToDisplay.
    return FromQString(f->Bar()->tabText(index));
}

int TabControl::GetCurSel() const
{
    auto* f = As<detail::TabFrame>(Rec(), ControlKind::TabControl);
    return f ? f->Bar()->currentIndex() : -1;
}

// Returns the tab that was current before, not the new one. Unlike ComboBox::SetCurSel, a bad
// index leaves the selection as it is.
int TabControl::SetCurSel(int index)
{
    auto* f = As<detail::TabFrame>(Rec(), ControlKind::TabControl);
    if (!f || index < 0 || index >= f->Bar()->count())
        return -1;
    ProgrammaticChange change;
    int previous = f->Bar()->currentIndex();
    f->Bar()->setCurrentIndex(index);
    return previous;
}

Rect TabControl::AdjustRect(bool larger, const Rect& rect) const
{
    auto* f = As<detail::TabFrame>(Rec(), ControlKind::TabControl);
    if (!f)
        return rect;
    // Rect excludes its right and bottom edges, while QRect includes its corner points. 0,0,100,50
    // goes in as corners 0,0 and 99,49, and the result gets the 1 added back.
    QRect r = f->AdjustRect(larger, QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)));
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// ---------------------------------------------------------------------------------------------

void Trackbar::SetRange(int min, int max)
{
    if (auto* s = As<QSlider>(Rec(), ControlKind::Trackbar))
    {
        ProgrammaticChange change;
        // Qt moves the current value into the new range, so this call can change the position as
        // well.
        s->setRange(min, max);
    }
}

int Trackbar::GetRangeMin() const
{
    auto* s = As<QSlider>(Rec(), ControlKind::Trackbar);
    return s ? s->minimum() : 0;
}

int Trackbar::GetRangeMax() const
{
    auto* s = As<QSlider>(Rec(), ControlKind::Trackbar);
    return s ? s->maximum() : 0;
}

void Trackbar::SetPos(int pos)
{
    if (auto* s = As<QSlider>(Rec(), ControlKind::Trackbar))
    {
        ProgrammaticChange change;
        // Qt limits the value to the range: with 0 to 10, a position of 15 becomes 10. The range
        // therefore has to be set before the position.
        s->setValue(pos);
    }
}

int Trackbar::GetPos() const
{
    auto* s = As<QSlider>(Rec(), ControlKind::Trackbar);
    return s ? s->value() : 0;
}

// ---------------------------------------------------------------------------------------------

void ProgressBar::SetRange(int min, int max)
{
    if (auto* p = As<QProgressBar>(Rec(), ControlKind::ProgressBar))
    {
        int pos = p->value(); // Qt resets a value that falls outside the new range
        // A maximum below the minimum becomes equal to it, which also keeps the clamp below valid.
        // At position 80, changing 0 to 100 into 0 to 50 leaves the bar at 50.
        p->setRange(min, std::max(min, max));
        p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
    }
}

int ProgressBar::SetPos(int pos)
{
    auto* p = As<QProgressBar>(Rec(), ControlKind::ProgressBar);
    if (!p)
        return 0;
    // Read before the change, since callers get the old position back.
    int previous = p->value();
    p->setValue(std::clamp(pos, p->minimum(), p->maximum())); // Qt drops values out of range
    return previous;
}

int ProgressBar::GetPos() const
{
    auto* p = As<QProgressBar>(Rec(), ControlKind::ProgressBar);
    return p ? p->value() : 0;
}

// ---------------------------------------------------------------------------------------------

void IpAddress::SetAddress(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    if (auto* ip = As<detail::IpAddressField>(Rec(), ControlKind::IpAddress))
    {
        const std::uint8_t bytes[4] = {b0, b1, b2, b3};
        // Every field gets a number, so a zero byte shows as "0" and is not blank.
        for (int i = 0; i < 4; ++i)
            ip->Field(i)->setText(QString::number(bytes[i]));
    }
}

// Returns how many fields hold text, while all four bytes are always written. Fields 10, blank,
// 300 and 1 give 10, 0, 255 and 1 with a result of 3. A missing control gives four zeros and 0.
int IpAddress::GetAddress(std::uint8_t& b0, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3) const
{
    std::uint8_t* out[4] = {&b0, &b1, &b2, &b3};
    auto* ip = As<detail::IpAddressField>(Rec(), ControlKind::IpAddress);
    int filled = 0;
    for (int i = 0; i < 4; ++i)
    {
        QString text = ip ? ip->Field(i)->text() : QString();
        *out[i] = static_cast<std::uint8_t>(std::min(text.toInt(), 255)); // digits only: no sign, no overflow
        filled += text.isEmpty() ? 0 : 1;
    }
    return filled;
}

void IpAddress::ClearAddress()
{
    if (auto* ip = As<detail::IpAddressField>(Rec(), ControlKind::IpAddress))
        for (int i = 0; i < 4; ++i)
            ip->Field(i)->clear();
}

bool IpAddress::IsBlank() const
{
    std::uint8_t b[4];
    return GetAddress(b[0], b[1], b[2], b[3]) == 0;
}

// ---------------------------------------------------------------------------------------------

int Edit::GetLineCount() const
{
    EditWidgets e = EditOf(Rec());
    // Counts the document's blocks, meaning lines ended by a line break, not the rows that
    // wrapping produces. A one-line edit has 1 and a missing control 0.
    return e.multi ? std::max(1, e.multi->document()->blockCount()) : (e.line ? 1 : 0);
}

void Edit::LineScroll(int lines)
{
    EditWidgets e = EditOf(Rec());
    if (!e.multi)
        return;
    QScrollBar* bar = e.multi->verticalScrollBar(); // a plain-text edit scrolls by lines
    // Added in 64 bits, so a very large line count cannot overflow before it is limited to the
    // scroll bar's range. Positive counts scroll down.
    long long target = static_cast<long long>(bar->value()) + lines;
    bar->setValue(static_cast<int>(std::clamp<long long>(target, bar->minimum(), bar->maximum())));
}

int Edit::GetFirstVisibleLine() const
{
    EditWidgets e = EditOf(Rec());
    // The scroll bar counts rows as shown, so with wrapping on this number can exceed what
    // GetLineCount suggests.
    return e.multi ? e.multi->verticalScrollBar()->value() : 0;
}

// ---------------------------------------------------------------------------------------------

void Picture::SetBitmap(const Image& image)
{
    auto* l = As<QLabel>(Rec(), ControlKind::Picture);
    if (!l)
        return;
    const detail::ImageData* data = detail::Access::Data(image);
    // An image without data removes the current picture but leaves the label at its last size.
    if (!data)
    {
        l->clear();
        return;
    }
    // The pixmap is made from the image here, so the caller's Image need not outlive the call.
    l->setPixmap(QPixmap::fromImage(data->image));
    // The control takes the image's size, whatever size it had before; later layout code must
    // reckon with that.
    l->resize(data->image.size());
}

bool Picture::HasBitmap() const
{
    auto* l = As<QLabel>(Rec(), ControlKind::Picture);
    return l && !l->pixmap().isNull();
}

} // namespace platform::ui
