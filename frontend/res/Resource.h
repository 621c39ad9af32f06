// Resource numbers of the front end: dialogs, their controls, the bitmap and the icon.
#pragma once

// Main dialog.
constexpr int IDD_MAIN = 102;
constexpr int IDC_MAIN_PICTURE = 1024;
constexpr int IDC_MAIN_CONFIG = 1027;
constexpr int IDC_MAIN_UPDATE = 1028;
constexpr int IDC_MAIN_HELP = 1029;
constexpr int IDB_FRONTEND = 146;
constexpr int IDI_FRONTEND = 147;

// Help and custom-data dialogs.
constexpr int IDD_CUSTOM_DATA = 151;
constexpr int IDD_HELP = 152;
constexpr int IDC_HELP_CUSTOM_DATA = 5;
constexpr int IDC_HELP_VIEW_FAQ = 6;
constexpr int IDC_HELP_FAQ_TEXT = 1101;
constexpr int IDC_HELP_CUSTOM_DATA_TEXT = 1102;
constexpr int IDC_CUSTOM_CHALLENGES = 3;
constexpr int IDC_CUSTOM_CAR_SKINS = 4;
constexpr int IDC_CUSTOM_CAMPAIGNS = 5;
constexpr int IDC_CUSTOM_REPLAYS = 6;
constexpr int IDC_CUSTOM_AVATARS = 7;

// Download dialog.
constexpr int IDD_DOWNLOAD = 140;
constexpr int IDC_DOWNLOAD_PROGRESS = 1046;
constexpr int IDC_DOWNLOAD_DESCRIPTION = 1047;
constexpr int IDC_DOWNLOAD_SIZE = 1049;
