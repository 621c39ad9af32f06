// Resource numbers of the front end: dialogs, their controls, the bitmap and the icon.
#pragma once

// Main dialog.
constexpr int IDD_MAIN = 102;
// Control numbers repeat between dialogs but not within one: 1028 is Update here and Advanced in
// the configuration dialog. A new control has to differ from the others of its own dialog, IDOK
// and IDCANCEL included.
constexpr int IDC_MAIN_PICTURE = 1024;
constexpr int IDC_MAIN_CONFIG = 1027;
constexpr int IDC_MAIN_UPDATE = 1028;
constexpr int IDC_MAIN_HELP = 1029;
// The bitmap and the icon go to different loaders, and each loader accepts just its own number:
// LoadBitmapResource given 147 returns an empty image.
constexpr int IDB_FRONTEND = 146;
constexpr int IDI_FRONTEND = 147;

// Help and custom-data dialogs.
constexpr int IDD_CUSTOM_DATA = 151;
constexpr int IDD_HELP = 152;
constexpr int IDC_HELP_CUSTOM_DATA = 5;
constexpr int IDC_HELP_VIEW_FAQ = 6;
constexpr int IDC_HELP_FAQ_TEXT = 1101;
constexpr int IDC_HELP_CUSTOM_DATA_TEXT = 1102;
// These five buttons take 3 to 7 and overlap the help dialog, where 5 is Custom data and 6 is View
// FAQ, so such a number has a meaning only together with its dialog.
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

// Configuration dialog.
constexpr int IDD_CONFIG = 137;
// Save is the default button but has its own number instead of IDOK, so code that waits for IDOK
// does not see it. Cancel in the same dialog does use IDCANCEL.
constexpr int IDC_CONFIG_SAVE = 4;
constexpr int IDC_CONFIG_WINDOW_SIZE = 1001;
constexpr int IDC_CONFIG_FULLSCREEN = 1002;
constexpr int IDC_CONFIG_RATIO = 1004;
constexpr int IDC_CONFIG_SAFE_MODE = 1005;
constexpr int IDC_CONFIG_LANGUAGE = 1006;
constexpr int IDC_CONFIG_QUALITY = 1007;
constexpr int IDC_CONFIG_RESOLUTION = 1008;
constexpr int IDC_CONFIG_SOUND_VOLUME = 1016;
constexpr int IDC_CONFIG_MUSIC_VOLUME = 1017;
constexpr int IDC_CONFIG_ADVANCED = 1028;
constexpr int IDC_CONFIG_AUDIO = 1029;
constexpr int IDC_CONFIG_BENCH = 1030;
constexpr int IDC_CONFIG_LANGUAGE_LABEL = 1033;
constexpr int IDC_CONFIG_FULLSCREEN_LABEL = 1034;
constexpr int IDC_CONFIG_RESOLUTION_LABEL = 1035;
constexpr int IDC_CONFIG_RATIO_LABEL = 1036;
constexpr int IDC_CONFIG_QUALITY_LABEL = 1037;
constexpr int IDC_CONFIG_AUDIO_LABEL = 1038;
constexpr int IDC_CONFIG_SOUND_LABEL = 1039;
constexpr int IDC_CONFIG_MUSIC_LABEL = 1040;
constexpr int IDC_CONFIG_CONNECTION = 1054;
constexpr int IDC_CONFIG_SAFE_MODE_LABEL = 1067;
constexpr int IDC_CONFIG_CONNECTION_LABEL = 1086;

// Display compatibility dialog.
constexpr int IDD_DISPLAY_COMPAT = 149;
// Some numbers below also occur in the configuration dialog: 1005 is Color depth here and Safe
// Mode there. All are plain ints, so the compiler accepts a constant of the wrong dialog.
constexpr int IDC_COMPAT_REFRESH_RATE = 1003;
constexpr int IDC_COMPAT_COLOR_DEPTH = 1005;
constexpr int IDC_COMPAT_GPU_SYNC = 1010;
constexpr int IDC_COMPAT_VERTEX_PROCESS = 1011;
constexpr int IDC_COMPAT_DISABLE_SHADOW_BUFFER = 1013;
constexpr int IDC_COMPAT_EMULATE_CURSOR = 1014;
constexpr int IDC_COMPAT_OPTIMIZE_DYNA = 1015;
constexpr int IDC_COMPAT_IGNORE_CRASHES = 1016;
constexpr int IDC_COMPAT_REFRESH_LABEL = 1041;
constexpr int IDC_COMPAT_COLOR_DEPTH_LABEL = 1042;
constexpr int IDC_COMPAT_GPU_SYNC_LABEL = 1046;
constexpr int IDC_COMPAT_VERTEX_LABEL = 1047;
constexpr int IDC_COMPAT_VSYNC_LABEL = 1048;
constexpr int IDC_COMPAT_SHADOW_BUFFER_LABEL = 1049;
constexpr int IDC_COMPAT_CURSOR_LABEL = 1050;
constexpr int IDC_COMPAT_OPTIMIZE_LABEL = 1051;
constexpr int IDC_COMPAT_CRASHES_LABEL = 1052;
constexpr int IDC_COMPAT_COLOR_MASK_LABEL = 1053;
constexpr int IDC_COMPAT_FULLSCREEN_GDI_LABEL = 1054;
constexpr int IDC_COMPAT_ZBUFFER_RANGE_LABEL = 1055;
constexpr int IDC_COMPAT_AGP_LABEL = 1056;
// A second text in the AGP row, right-aligned after the trackbar and empty in the template; the
// row's caption is IDC_COMPAT_AGP_LABEL.
constexpr int IDC_COMPAT_AGP_PERCENT = 1057;
constexpr int IDC_COMPAT_VSYNC = 1064;
constexpr int IDC_COMPAT_DISABLE_COLOR_MASK = 1065;
constexpr int IDC_COMPAT_FULLSCREEN_GDI = 1066;
constexpr int IDC_COMPAT_DISABLE_ZBUFFER_RANGE = 1067;
constexpr int IDC_COMPAT_AGP = 1099;

// Benchmark dialog.
constexpr int IDD_BENCH = 150;
constexpr int IDC_BENCH_LOG = 1098;
constexpr int IDC_BENCH_CONFIGS = 1102;
constexpr int IDC_BENCH_CONFIGS_LABEL = 1104;
