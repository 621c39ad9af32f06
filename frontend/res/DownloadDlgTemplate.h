// Dialog 140: the download in progress. Texts are the untranslated defaults; the dialog sets the
// translated title and Cancel text and the two texts of the update when it opens.
#pragma once

#include "platform/ui/Template.h"

constexpr int IDD_DOWNLOAD = 140;
constexpr int IDC_DOWNLOAD_PROGRESS = 1046;
constexpr int IDC_DOWNLOAD_DESCRIPTION = 1047;
constexpr int IDC_DOWNLOAD_SIZE = 1049;

inline constexpr platform::ui::ControlTemplate kDownloadDlgControls[] = {
    {IDC_DOWNLOAD_DESCRIPTION, platform::ui::ControlKind::Text, nullptr, 7, 7, 246, 48},
    {IDC_DOWNLOAD_SIZE, platform::ui::ControlKind::Text, nullptr, 7, 59, 246, 10},
    {IDC_DOWNLOAD_PROGRESS, platform::ui::ControlKind::ProgressBar, nullptr, 7, 73, 246, 12},
    {platform::ui::IDCANCEL, platform::ui::ControlKind::PushButton, u"Cancel", 98, 91, 64, 14},
};

inline constexpr platform::ui::DialogTemplate kDownloadDlgTemplate(IDD_DOWNLOAD, u"Download in progress, please wait...",
                                                                   260, 112, platform::ui::WS_SYSMENU,
                                                                   kDownloadDlgControls);
