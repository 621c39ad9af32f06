/*
 * Opens a plain Dialog with a single OK button, lets a scripted click press it and checks that
 * DoModal returns IDOK, with no shared fixture involved.
 */
#include "platform/ui/Dialog.h"
#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace
{
constexpr ControlTemplate kControls[] = {
    {IDOK, ControlKind::PushButton, u"OK", 10, 10, 50, 14, BS_DEFPUSHBUTTON},
};
constexpr DialogTemplate kTemplate(500, u"Smoke", 100, 50, WS_SYSMENU, kControls);
} // namespace

TEST(Smoke, ok_ends_the_dialog)
{
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    Dialog d(kTemplate);
    driver.ExpectDialog(500, [](DialogDriver& dd) { dd.Click(IDOK); });
    EXPECT_EQ(d.DoModal(), IDOK);
}
