// Shared by the dialog layer's tests: fixtures with a test driver, a dialog whose framework
// hooks a test can set, and a template holding a control of every kind.
#pragma once

#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Widgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ui_test
{

using namespace platform::ui;

// Every failure the driver reports fails the test.
class UiTest : public testing::Test
{
protected:
    UiTestDriver m_Driver{[](const std::string& message) { ADD_FAILURE() << message; }};
};

// For tests of the failures themselves: the driver's reports are collected instead.
class UiFailureTest : public testing::Test
{
protected:
    bool Reported(const std::string& part) const
    {
        for (const std::string& m : m_Failures)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> m_Failures;
    UiTestDriver m_Driver{[this](const std::string& message) { m_Failures.push_back(message); }};
};

// A dialog whose framework hooks the test sets; unset ones keep the framework's behaviour.
class TestDialog : public Dialog
{
public:
    using Dialog::Dialog;
    using Dialog::On;

    std::function<bool(TestDialog&)> init;
    std::function<void(unsigned)> timer;
    std::function<void()> destroy;
    std::function<void(DataExchange&)> exchange;
    std::function<void()> ok;

protected:
    bool OnInitDialog() override
    {
        bool focus = Dialog::OnInitDialog();
        return init ? init(*this) : focus;
    }
    void OnOK() override
    {
        if (ok)
            ok();
        else
            Dialog::OnOK();
    }
    void OnTimer(unsigned id) override
    {
        if (timer)
            timer(id);
    }
    void OnDestroy() override
    {
        if (destroy)
            destroy();
    }
    void DoDataExchange(DataExchange& dx) override
    {
        if (exchange)
            exchange(dx);
    }
};

// Ids of the all-kinds template.
enum : int
{
    kCheck = 1001,
    kGroup = 1002,
    kText = 1003,
    kPicture = 1004,
    kEdit = 1005,
    kPassword = 1006,
    kLog = 1007,
    kCombo = 1008,
    kTab = 1009,
    kSlider = 1010,
    kProgress = 1011,
    kIp = 1012,
    kButton = 1013,
    kHidden = 1014,
    kDisabled = 1015,
};

inline constexpr ControlTemplate kAllKindsControls[] = {
    {kCheck, ControlKind::CheckBox, u"Check", 10, 14, 60, 10},
    {kText, ControlKind::Text, u"Label", 10, 28, 80, 8, SS_RIGHT},
    {kGroup, ControlKind::GroupBox, u"Group", 4, 4, 192, 60}, // after controls it surrounds
    {kPicture, ControlKind::Picture, nullptr, 100, 14, 20, 20},
    {kEdit, ControlKind::Edit, u"edit", 10, 40, 60, 12},
    {kPassword, ControlKind::Edit, nullptr, 80, 40, 60, 12, ES_PASSWORD},
    {kLog, ControlKind::Edit, nullptr, 10, 70, 180, 30, ES_MULTILINE | ES_READONLY},
    {kCombo, ControlKind::ComboBox, nullptr, 10, 104, 80, 60},
    {kTab, ControlKind::TabControl, nullptr, 10, 120, 180, 60},
    {kSlider, ControlKind::Trackbar, nullptr, 10, 184, 100, 12},
    {kProgress, ControlKind::ProgressBar, nullptr, 120, 184, 70, 10},
    {kIp, ControlKind::IpAddress, nullptr, 10, 200, 80, 12},
    {kButton, ControlKind::PushButton, u"Push", 100, 200, 40, 14},
    {kHidden, ControlKind::PushButton, u"Hidden", 150, 200, 40, 14, WS_HIDDEN},
    {kDisabled, ControlKind::PushButton, u"Disabled", 150, 216, 40, 14, WS_DISABLED},
    {IDOK, ControlKind::PushButton, u"OK", 100, 232, 40, 14, BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 150, 232, 40, 14},
};
inline constexpr DialogTemplate kAllKinds(600, u"All kinds", 200, 250, WS_SYSMENU, kAllKindsControls);

// The Qt widget behind a control, for what only Qt can tell (text format, geometry, focus).
inline QWidget* WidgetOf(const Dialog& dialog, int id)
{
    detail::ControlRec* rec = detail::FindRec(dialog, id);
    return rec ? rec->widget.data() : nullptr;
}

} // namespace ui_test
