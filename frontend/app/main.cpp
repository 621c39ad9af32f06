// The front end a player opens: the class lists, the dialog session, then the application's run.
#include "frontend/FrontEndApp.h"
#include "net/NetClasses.h"
#include "objectmodel/MwClassInfo.h"
#include "platform/host/Host.h"
#include "platform/ui/Session.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"

#include <cstdio>
#include <cstdlib>

namespace
{

CFrontEndApp theApp;

bool DisplayReachable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

} // namespace

int main()
{
    if (!DisplayReachable())
    {
        std::fprintf(stderr, "No display to show the front end on (DISPLAY is not set); try: xvfb-run ./run.sh\n");
        return 1;
    }
    platform::BeginCpuMhzMeasurement(); // its 50 ms pass while the rest starts
    RegisterFoundationClasses();
    RegisterScriptClasses();
    RegisterSystemClasses();
    RegisterNetClasses();
    platform::ui::UiSession session;
    theApp.InitInstance();
    return 0;
}
