/*
 * Builds Qt widgets from dialog templates and turns what the user does with them into
 * notifications and dialog commands. CreateControlWidget scales a template's units to pixels,
 * makes the widget and connects its signal to the caller's callback, while DialogWindow hands
 * Enter, Escape and the close box to its owning dialog. ProgrammaticChange keeps tab and slider
 * changes made by code from being reported as the user's. TextFit then measures what a control's
 * text needs, and GrowToText widens or heightens the control where IsFree finds room. NameControls
 * depends on the controls' order, since a label names the control that follows it.
 */
#include "platform/ui/Widgets.h"

#include "platform/ui/Session.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>

namespace platform::ui::detail
{

// The length is passed explicitly, so the view needs no terminating zero. Qt takes a leading byte
// order mark as a mark and drops it from the result.
QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text)
{
    return text.toStdU16String();
}

// Line breaks become a single LF, so "a\r\nb" comes out as three characters. A CR that stands
// alone is kept.
QString ToDisplay(std::u16string_view text)
{
    QString s = ToQString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// ---------------------------------------------------------------------------------------------
// DialogWindow

DialogWindow::DialogWindow(Dialog& owner, QWidget* parent, bool closeBox)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  (closeBox ? Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint : Qt::WindowFlags())),
      m_Owner(&owner)
{
    setSizeGripEnabled(false);
}

// QDialog::reject is deliberately not called: it would hide the window at once, whereas here the
// owner's cancel command decides whether the dialog ends. Without an owner nothing happens.
void DialogWindow::reject()
{
    if (m_Owner)
        Access::CancelCommand(*m_Owner);
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    // The Enter key of the number pad carries KeypadModifier, so that bit is masked out before the
    // test. With Shift, Ctrl or Alt held, the key goes on to QDialog instead.
    if (m_Owner && (event->modifiers() & ~Qt::KeypadModifier) == 0)
    {
        switch (event->key())
        {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Access::DefaultCommand(*m_Owner);
            event->accept();
            return;
        case Qt::Key_Escape:
            Access::CancelCommand(*m_Owner);
            event->accept();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    event->ignore(); // the window stays unless the dialog ends itself
    // A close request can also come from the window system, not just from a click on the box; for
    // a dialog created without a close box it is dropped here.
    if (m_Owner && (windowFlags() & Qt::WindowCloseButtonHint))
        Access::CancelCommand(*m_Owner);
}

// ---------------------------------------------------------------------------------------------
// TabFrame

namespace
{

// QTabBar::tabSizeHint is protected, so this subclass exists to let TabFrame ask for a tab's
// wanted width.
class FullTabBar final : public QTabBar
{
public:
    using QTabBar::QTabBar;
    int FullWidth(int index) const { return QTabBar::tabSizeHint(index).width(); }
};

} // namespace

// The bar must be created as a FullTabBar, because TabsWidth casts m_Bar back to that type without
// a check.
TabFrame::TabFrame(QWidget* parent) : QWidget(parent), m_Bar(new FullTabBar(this)), m_Frame(new QFrame(this))
{
    m_Bar->setExpanding(false);
    m_Bar->setDrawBase(false);
    m_Frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_Frame->lower();
    setFocusProxy(m_Bar);
    setFocusPolicy(m_Bar->focusPolicy());
    // An empty bar has no height; measure one tab of the dialog font.
    ProgrammaticChange change;
    m_Bar->addTab(QStringLiteral("X"));
    // Measured with a temporary tab, then used both to place the bar in resizeEvent and to compute
    // the display area in AdjustRect, so the two agree.
    m_BarHeight = m_Bar->sizeHint().height();
    m_Bar->removeTab(0);
}

// Converts between the display area and the whole control; the two directions undo each other.
// With a frame of 1 and a bar of 24, larger moves a top left corner from (10, 40) to (9, 15), and
// the other direction moves it back.
QRect TabFrame::AdjustRect(bool larger, const QRect& rect) const
{
    int fw = m_Frame->frameWidth();
    if (larger)
        return rect.adjusted(-fw, -(m_BarHeight + fw), fw, fw);
    return rect.adjusted(fw, m_BarHeight + fw, -fw, -fw);
}

// Sums the widths the tabs ask for, not those they have now, so the result can exceed the bar's
// own width. It is 0 without tabs.
int TabFrame::TabsWidth() const
{
    int width = 0;
    for (int i = 0; i < m_Bar->count(); ++i)
        width += static_cast<FullTabBar*>(m_Bar)->FullWidth(i);
    return width;
}

void TabFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_Bar->setGeometry(0, 0, width(), m_BarHeight);
    m_Frame->setGeometry(0, m_BarHeight, width(), height() - m_BarHeight);
}

// ---------------------------------------------------------------------------------------------
// GroupFrame

int GroupFrame::TitleHeight(const QWidget* w)
{
    return w->fontMetrics().height();
}

void GroupFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The top line runs through the middle of the title: with a title height of 16 it starts at y
    // = 8.
    const int half = TitleHeight(this) / 2;
    // The style's own group frame leaves a whole title line above it: draw the line here.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(palette().color(QPalette::Window).darker(140), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel shift puts the 1 pixel pen on pixel centres, so antialiasing does not smear
    // the straight lines. The right and bottom edges are pulled in by 1 first, so the shifted
    // outline stays inside the widget.
    p.drawRoundedRect(QRectF(rect().adjusted(0, half, -1, -1)).translated(0.5, 0.5), 2, 2);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (title().isEmpty())
        return;
    const int textWidth = fontMetrics().horizontalAdvance(title());
    // The band is filled with the window colour to break the line behind the title. It leaves at
    // least 6 pixels at each end: in a box 100 wide, a title of 120 gets a band of 88. A box
    // narrower than 12 gets an empty band.
    QRect band(6, 0, std::min(textWidth + 4, std::max(0, width() - 12)), TitleHeight(this));
    p.fillRect(band, palette().window());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, title());
}

// ---------------------------------------------------------------------------------------------
// IpAddressField

IpAddressField::IpAddressField(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(this);
    const int fw = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    layout->setContentsMargins(fw + 1, fw + 1, fw + 1, fw + 1); // clear of the frame at any scale
    layout->setSpacing(0);
    // One validator serves all four fields. It bounds the number of digits, not the value, and
    // lets a field be empty.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (std::size_t i = 0; i < m_Fields.size(); ++i)
    {
        if (i > 0)
        {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setTextFormat(Qt::PlainText);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setMaxLength(3);
        field->setValidator(digits);
        field->setAlignment(Qt::AlignCenter);
        field->setTextMargins(0, 0, 0, 0);
        field->setMinimumSize(0, 0);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored); // the frame's height
        if (i > 0)
            field->setFocusPolicy(Qt::ClickFocus); // the control is one Tab stop
        // The filter sees keys before the field does, which lets it act on a dot that the
        // validator would refuse.
        field->installEventFilter(this);
        layout->addWidget(field, 1);
        m_Fields[i] = field;
        // textEdited fires for the user's edits and not for setText, so filling the fields from
        // code does not move the focus. The last field has no successor and gets no connection.
        if (i + 1 < m_Fields.size())
            QObject::connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                if (text.size() == 3)
                    m_Fields[i + 1]->setFocus(Qt::TabFocusReason);
            });
    }
    setFocusProxy(m_Fields[0]);
    setFocusPolicy(Qt::StrongFocus);
}

void IpAddressField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    // The frame must look focused whichever field has the focus, since the four fields stand for
    // one control.
    for (QLineEdit* field : m_Fields)
        if (field->hasFocus())
            frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
}

bool IpAddressField::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update(); // the frame shows the focus of any field
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->text() == QStringLiteral("."))
    {
        for (std::size_t i = 0; i + 1 < m_Fields.size(); ++i)
            if (watched == m_Fields[i])
                m_Fields[i + 1]->setFocus(Qt::TabFocusReason);
        return true;
    }
    // At the start of a field with nothing selected, Backspace has nothing to delete there, so it
    // moves to the end of the previous field. The loop starts at 1 because the first field has no
    // previous one.
    if (key->key() == Qt::Key_Backspace)
        for (std::size_t i = 1; i < m_Fields.size(); ++i)
            if (watched == m_Fields[i] && m_Fields[i]->cursorPosition() == 0 && !m_Fields[i]->hasSelectedText())
            {
                m_Fields[i - 1]->setFocus(Qt::BacktabFocusReason);
                // Focus arriving with the Backtab reason selects the whole field. Moving to the
                // end without marking clears that selection, so the next Backspace deletes one
                // digit and not all of them.
                m_Fields[i - 1]->end(false);
                return true;
            }
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Controls from templates

QWidget* CreateControlWidget(const ControlTemplate& t, QWidget* parent, QObject* context,
                             std::function<void(Notify)> notify)
{
    // Horizontal template units are quarters of the base width and vertical ones eighths of the
    // base height: with base units of 8 by 16, x = 10 and y = 10 both become 20 pixels.
    const BaseUnits units = DialogBaseUnits();
    QRect place(MulDiv(t.x, units.cx, 4), MulDiv(t.y, units.cy, 8), MulDiv(t.cx, units.cx, 4),
                MulDiv(t.cy, units.cy, 8));
    // A template may have no text; the null test is needed because a string view must not be built
    // from a null pointer.
    QString text = ToDisplay(t.text ? std::u16string_view(t.text) : std::u16string_view());
    QWidget* w = nullptr;
    // Stays in force until the function returns, so changes made while building are not reported.
    ProgrammaticChange change;
    switch (t.kind)
    {
    case ControlKind::PushButton:
    {
        auto* b = new QPushButton(text, parent);
        b->setAutoDefault(false); // Enter is the dialog's business (DialogWindow)
        b->setDefault((t.style & BS_DEFPUSHBUTTON) != 0);
        // With context as the receiver, Qt drops the connection when that object is destroyed, so
        // notify is not called after that.
        QObject::connect(b, &QPushButton::clicked, context, [notify] { notify(Notify::Clicked); });
        w = b;
        break;
    }
    case ControlKind::CheckBox:
    {
        auto* b = new QCheckBox(text, parent);
        // clicked, unlike toggled, does not fire when code calls setChecked, so no
        // ProgrammaticChange test is needed.
        QObject::connect(b, &QCheckBox::clicked, context, [notify] { notify(Notify::Clicked); });
        w = b;
        break;
    }
    case ControlKind::GroupBox:
    {
        auto* g = new GroupFrame(text, parent);
        g->setAttribute(Qt::WA_TransparentForMouseEvents); // a frame behind other controls
        w = g;
        break;
    }
    case ControlKind::Text:
    case ControlKind::Picture:
    {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText); // never markup, whatever the text holds
        if (t.kind == ControlKind::Text)
        {
            l->setWordWrap(true);
            Qt::Alignment h = (t.style & SS_CENTER) ? Qt::AlignHCenter
                              : (t.style & SS_RIGHT) ? Qt::AlignRight
                                                     : Qt::AlignLeft;
            l->setAlignment(h | Qt::AlignTop);
            l->setText(text);
        }
        else
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
    }
    case ControlKind::Edit:
    {
        if (t.style & ES_MULTILINE)
        {
            auto* e = new QPlainTextEdit(parent);
            e->setPlainText(text);
            e->setReadOnly((t.style & ES_READONLY) != 0);
            e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Otherwise the multiline edit would take Tab as text and hold the keyboard focus.
            e->setTabChangesFocus(true);
            w = e;
        }
        else
        {
            auto* e = new QLineEdit(text, parent);
            e->setReadOnly((t.style & ES_READONLY) != 0);
            if (t.style & ES_PASSWORD)
                e->setEchoMode(QLineEdit::Password);
            w = e;
        }
        break;
    }
    case ControlKind::ComboBox:
    {
        auto* c = new QComboBox(parent);
        c->setEditable(false);
        // The template's height includes the dropped list; the field keeps the font's height.
        place.setHeight(c->sizeHint().height());
        // activated fires only for the user's choice, even when the same item is picked again, so
        // it needs no guard.
        QObject::connect(c, qOverload<int>(&QComboBox::activated), context,
                         [notify](int) { notify(Notify::SelChange); });
        w = c;
        break;
    }
    case ControlKind::TabControl:
    {
        auto* f = new TabFrame(parent);
        // currentChanged also fires when code selects a tab or adds the first one, hence the
        // guard. The slider's valueChanged needs it for the same reason.
        QObject::connect(f->Bar(), &QTabBar::currentChanged, context, [notify](int) {
            if (!ProgrammaticChange::Active())
                notify(Notify::SelChange);
        });
        w = f;
        break;
    }
    case ControlKind::Trackbar:
    {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setRange(0, 100);
        QObject::connect(s, &QSlider::valueChanged, context, [notify](int) {
            if (!ProgrammaticChange::Active())
                notify(Notify::Scroll);
        });
        w = s;
        break;
    }
    case ControlKind::ProgressBar:
    {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        w = p;
        break;
    }
    case ControlKind::IpAddress:
        w = new IpAddressField(parent);
        break;
    }
    w->setGeometry(place);
    if (t.style & WS_DISABLED)
        w->setEnabled(false);
    // An explicit hide is remembered by Qt, so showing the dialog later does not bring this
    // control up with the rest.
    if (t.style & WS_HIDDEN)
        w->setVisible(false);
    return w;
}

// ---------------------------------------------------------------------------------------------
// Fit of texts

namespace
{

// The widest line gives the width and the number of lines the height: "OK\nCancel" at 16 pixels a
// line is 32 high. Empty text still counts as one line.
QSize TextBlock(const QFontMetrics& fm, const QString& text)
{
    int width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    return {width, fm.height() * static_cast<int>(lines.size())};
}

} // namespace

// Returns the size the control needs for its text, or its present size for kinds that are not
// measured, so these never seem too small. The widget must exist and match rec.kind, because the
// casts are unchecked.
QSize TextFit(const ControlRec& rec)
{
    QWidget* w = rec.widget;
    const QSize has = w->size();
    const QFontMetrics fm = w->fontMetrics();
    switch (rec.kind)
    {
    case ControlKind::Text:
    {
        auto* l = static_cast<QLabel*>(w);
        if (l->text().isEmpty())
            return has;
        // Wraps the text at the label's present width in a box tall enough not to matter. The
        // width result grows beyond the label only when something that cannot be wrapped, such as
        // a long word, is wider.
        QRect br = fm.boundingRect(QRect(0, 0, std::max(1, has.width()), 1 << 20),
                                   static_cast<int>(l->alignment()) | Qt::TextWordWrap, l->text());
        return {std::max(has.width(), br.width()), br.height()};
    }
    case ControlKind::PushButton:
    {
        auto* b = static_cast<QPushButton*>(w);
        // A doubled ampersand is shown as one, so "Save && Exit" is measured as "Save & Exit". The
        // text is a copy, and the button keeps its own.
        QSize text = TextBlock(fm, b->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
        // The style's margins and frame on both sides (not its minimum width, which is no need
        // of the text).
        QStyle* style = b->style();
        int sides = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                         style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        return {text.width() + sides, text.height() + 4};
    }
    case ControlKind::CheckBox:
    {
        auto* b = static_cast<QCheckBox*>(w);
        QSize text = TextBlock(fm, b->text());
        int indicator = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                        b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        return {indicator + text.width() + 2, std::max(text.height(), fm.height())};
    }
    case ControlKind::GroupBox:
    {
        auto* g = static_cast<QGroupBox*>(w);
        // The 16 matches GroupFrame's painting: 6 pixels free at each end plus 4 around the text.
        // A title of 80 needs 96, which gives a band of exactly 84.
        return {g->title().isEmpty() ? 0 : fm.horizontalAdvance(g->title()) + 16, GroupFrame::TitleHeight(g) + 4};
    }
    case ControlKind::TabControl:
    {
        return {static_cast<TabFrame*>(w)->TabsWidth(), has.height()};
    }
    case ControlKind::ComboBox:
    {
        auto* c = static_cast<QComboBox*>(w);
        int widest = 0;
        for (int i = 0; i < c->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        opt.frame = c->hasFrame();
        // The style adds the arrow and frame around the widest item; a combo box without items
        // needs no width.
        QSize hint = c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, fm.height()), c);
        return {c->count() == 0 ? 0 : hint.width(), has.height()};
    }
    default:
        return has;
    }
}

namespace
{

// Tells whether a control may move to place: it must stay inside the root and must not meet a
// visible control that it did not already overlap. A group box is no obstacle, but a control that
// lay within its interior must remain there.
bool IsFree(const DialogState& st, const ControlRec& self, const QRect& place)
{
    const QRect before = self.widget->geometry();
    if (!st.root->rect().contains(place))
        return false;
    for (const ControlRec& other : st.controls)
    {
        // isVisibleTo ignores whether the root itself is shown yet, so the test also works before
        // the dialog opens.
        if (&other == &self || !other.widget || !other.widget->isVisibleTo(st.root))
            continue;
        const QRect g = other.widget->geometry();
        if (other.kind == ControlKind::GroupBox)
        {
            QRect inner = g.adjusted(2, GroupFrame::TitleHeight(other.widget), -2, -2);
            if (inner.contains(before) && !inner.contains(place))
                return false;
            continue;
        }
        if (g.intersects(place) && !g.intersects(before))
            return false;
    }
    return true;
}

} // namespace

// Enlarges labels downwards and buttons and check boxes sideways, either by the full need or not
// at all. IsFree reads the current geometry, so controls grown earlier count at their new size and
// the order of calls can matter.
void GrowToText(DialogState& st, ControlRec& rec)
{
    if (!rec.widget || (rec.kind != ControlKind::Text && rec.kind != ControlKind::PushButton &&
                        rec.kind != ControlKind::CheckBox))
        return;
    const QRect g = rec.widget->geometry();
    const QSize need = TextFit(rec);
    QRect grown = g;
    if (rec.kind == ControlKind::Text)
    {
        if (need.height() <= g.height())
            return;
        grown.setHeight(need.height());
        if (IsFree(st, rec, grown))
            rec.widget->setGeometry(grown);
        return;
    }
    if (need.width() <= g.width())
        return;
    const int more = need.width() - g.width();
    // Tried in order: both sides, right, left. Odd amounts are split without loss: 7 more pixels
    // give 3 on the left and 4 on the right. A check box skips the first try, so its indicator
    // stays in place if there is room on the right.
    QRect tries[3] = {g.adjusted(-more / 2, 0, more - more / 2, 0), g.adjusted(0, 0, more, 0), g.adjusted(-more, 0, 0, 0)};
    for (int i = rec.kind == ControlKind::CheckBox ? 1 : 0; i < 3; ++i)
        if (IsFree(st, rec, tries[i]))
        {
            rec.widget->setGeometry(tries[i]);
            return;
        }
}

// Gives controls their names for assistive tools. The label is carried along in control order, and
// buttons, check boxes, group boxes and pictures in between leave it pending.
void NameControls(DialogState& st)
{
    QString label;
    for (ControlRec& rec : st.controls)
    {
        if (!rec.widget)
            continue;
        QString own = ToDisplay(rec.text);
        // Removes each ampersand not followed by another: "&Name" becomes "Name" and "A && B"
        // becomes "A & B".
        own.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        switch (rec.kind)
        {
        case ControlKind::Text:
            label = own;
            rec.widget->setAccessibleName(own);
            break;
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::GroupBox:
            rec.widget->setAccessibleName(own);
            break;
        case ControlKind::Picture:
            rec.widget->setAccessibleName(st.title.empty() ? QStringLiteral("Picture") : ToQString(st.title));
            break;
        default:
            rec.widget->setAccessibleName(label);
            if (auto* ip = dynamic_cast<IpAddressField*>(rec.widget.data()))
                for (int i = 0; i < 4; ++i)
                    ip->Field(i)->setAccessibleName(label + QStringLiteral(" (%1/4)").arg(i + 1));
            label.clear(); // a label names the one control after it
            break;
        }
    }
}

} // namespace platform::ui::detail
