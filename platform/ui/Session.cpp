#include "platform/ui/Session.h"

#include "platform/ui/Widgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyleFactory>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace platform::ui
{

namespace
{

struct Globals
{
    std::unique_ptr<QApplication> app;
    BaseUnits units{0, 0};
    std::u16string appTitle;
    Dialog* mainWindow = nullptr;
    UiTextTranslator translate = nullptr;
    detail::UiHooks* hooks = nullptr;

    // A process that ends while the session lives (exit() from a lost display connection) must
    // not tear Qt down from the exit handlers, under the code that called exit().
    ~Globals() { (void)app.release(); }
};

Globals& G()
{
    static Globals g;
    return g;
}

// QApplication keeps references to these for its whole life.
int g_Argc = 1;
char g_Arg0[] = "brask";
char* g_Argv[] = {g_Arg0, nullptr};

} // namespace

UiSession::UiSession()
{
    Globals& g = G();
    if (g.app)
    {
        detail::Diagnose("a second UI session was made; the first stays in use");
        return;
    }
    g.app = std::make_unique<QApplication>(g_Argc, g_Argv);
    // Qt set the process locale from the environment; numbers stay locale-independent.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false); // quitting would end every modal loop
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    QApplication::setFont(font);
    // The framework's base units: the average width of the 52 letters, rounded, and the height.
    QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    g.units = {(width / 26 + 1) / 2, metrics.height()};
}

UiSession::~UiSession()
{
    Globals& g = G();
    if (!g.app)
        return;
    // Windows destroyed under a handler wait for the event loop; none will run again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g.mainWindow = nullptr;
    g.app.reset();
}

bool UiSession::Exists()
{
    return G().app != nullptr;
}

BaseUnits DialogBaseUnits()
{
    return G().units;
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    std::int64_t n = static_cast<std::int64_t>(a) * b;
    std::int64_t half = (c < 0 ? -static_cast<std::int64_t>(c) : c) / 2;
    bool negative = (n < 0) != (c < 0);
    std::int64_t mag = (n < 0 ? -n : n) + half;
    std::int64_t q = mag / (c < 0 ? -static_cast<std::int64_t>(c) : c);
    return static_cast<int>(negative ? -q : q);
}

void SetAppTitle(std::u16string_view title)
{
    G().appTitle = std::u16string(title);
}

const std::u16string& GetAppTitle()
{
    return G().appTitle;
}

void SetMainWindow(Dialog* dialog)
{
    G().mainWindow = dialog;
}

Dialog* GetMainWindow()
{
    return G().mainWindow;
}

void SetUiTranslator(UiTextTranslator translate)
{
    G().translate = translate;
}

std::u16string UiText(std::u16string_view text)
{
    return G().translate ? G().translate(text) : std::u16string(text);
}

namespace detail
{

UiHooks* GetHooks()
{
    return G().hooks;
}

void SetHooks(UiHooks* hooks)
{
    G().hooks = hooks;
}

void Diagnose(const std::string& message)
{
    if (UiHooks* hooks = G().hooks)
        hooks->Diagnostic(message);
    else
        std::fprintf(stderr, "ui: %s\n", message.c_str());
}

QFont DialogFont()
{
    return QApplication::font();
}

} // namespace detail

} // namespace platform::ui
