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

namespace platform::ui::detail
{

QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text)
{
    return text.toStdU16String();
}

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

void DialogWindow::reject()
{
    if (m_Owner)
        Access::CancelCommand(*m_Owner);
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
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
    if (m_Owner && (windowFlags() & Qt::WindowCloseButtonHint))
        Access::CancelCommand(*m_Owner);
}

// ---------------------------------------------------------------------------------------------
// TabFrame

TabFrame::TabFrame(QWidget* parent) : QWidget(parent), m_Bar(new QTabBar(this)), m_Frame(new QFrame(this))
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
    m_BarHeight = m_Bar->sizeHint().height();
    m_Bar->removeTab(0);
}

QRect TabFrame::AdjustRect(bool larger, const QRect& rect) const
{
    int fw = m_Frame->frameWidth();
    if (larger)
        return rect.adjusted(-fw, -(m_BarHeight + fw), fw, fw);
    return rect.adjusted(fw, m_BarHeight + fw, -fw, -fw);
}

void TabFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_Bar->setGeometry(0, 0, width(), m_BarHeight);
    m_Frame->setGeometry(0, m_BarHeight, width(), height() - m_BarHeight);
}

// ---------------------------------------------------------------------------------------------
// IpAddressField

IpAddressField::IpAddressField(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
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
        field->installEventFilter(this);
        layout->addWidget(field, 1);
        m_Fields[i] = field;
        if (i + 1 < m_Fields.size())
            QObject::connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                if (text.size() == 3)
                    m_Fields[i + 1]->setFocus(Qt::TabFocusReason);
            });
    }
    setFocusProxy(m_Fields[0]);
    setFocusPolicy(Qt::StrongFocus);
}

bool IpAddressField::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QStringLiteral("."))
    {
        for (std::size_t i = 0; i + 1 < m_Fields.size(); ++i)
            if (watched == m_Fields[i])
                m_Fields[i + 1]->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Controls from templates

QWidget* CreateControlWidget(const ControlTemplate& t, QWidget* parent, QObject* context,
                             std::function<void(Notify)> notify)
{
    const BaseUnits units = DialogBaseUnits();
    QRect place(MulDiv(t.x, units.cx, 4), MulDiv(t.y, units.cy, 8), MulDiv(t.cx, units.cx, 4),
                MulDiv(t.cy, units.cy, 8));
    QString text = ToDisplay(t.text ? std::u16string_view(t.text) : std::u16string_view());
    QWidget* w = nullptr;
    ProgrammaticChange change;
    switch (t.kind)
    {
    case ControlKind::PushButton:
    {
        auto* b = new QPushButton(text, parent);
        b->setAutoDefault(false); // Enter is the dialog's business (DialogWindow)
        b->setDefault((t.style & BS_DEFPUSHBUTTON) != 0);
        QObject::connect(b, &QPushButton::clicked, context, [notify] { notify(Notify::Clicked); });
        w = b;
        break;
    }
    case ControlKind::CheckBox:
    {
        auto* b = new QCheckBox(text, parent);
        QObject::connect(b, &QCheckBox::clicked, context, [notify] { notify(Notify::Clicked); });
        w = b;
        break;
    }
    case ControlKind::GroupBox:
    {
        auto* g = new QGroupBox(text, parent);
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
        QObject::connect(c, qOverload<int>(&QComboBox::activated), context,
                         [notify](int) { notify(Notify::SelChange); });
        w = c;
        break;
    }
    case ControlKind::TabControl:
    {
        auto* f = new TabFrame(parent);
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
    if (t.style & WS_HIDDEN)
        w->setVisible(false);
    return w;
}

} // namespace platform::ui::detail
