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

// Advanced settings dialog and its tab pages.
constexpr int IDD_ADVANCED = 135;
constexpr int IDC_ADVANCED_RESET_ALL = 5;
constexpr int IDC_ADVANCED_TAB = 1011;
constexpr int IDC_PAGE_RESET = 1012; // every page's "Reset to defaults"

constexpr int IDD_DISPLAY_PAGE = 132;
constexpr int IDC_DISPLAY_SHADER = 1000;
constexpr int IDC_DISPLAY_TEXTURES = 1006;
constexpr int IDC_DISPLAY_ANTIALIASING = 1007;
constexpr int IDC_DISPLAY_FILTERING = 1008;
constexpr int IDC_DISPLAY_SHADOWS = 1009;
constexpr int IDC_DISPLAY_WATER_GEOM = 1010;
constexpr int IDC_DISPLAY_PRESET = 1011;
constexpr int IDC_DISPLAY_ZCLIP = 1018;
constexpr int IDC_DISPLAY_ZCLIP_AUTO = 1019;
constexpr int IDC_DISPLAY_SHADER_LABEL = 1043;
constexpr int IDC_DISPLAY_TEXTURES_LABEL = 1044;
constexpr int IDC_DISPLAY_SHADOWS_LABEL = 1045;
constexpr int IDC_DISPLAY_POSTFX_LABEL = 1049;
constexpr int IDC_DISPLAY_WATER_COMPLEX_LABEL = 1050;
constexpr int IDC_DISPLAY_FX_COLORS_LABEL = 1051;
constexpr int IDC_DISPLAY_FX_BLUR_LABEL = 1052;
constexpr int IDC_DISPLAY_CUSTOMIZE_LABEL = 1053;
constexpr int IDC_DISPLAY_ZCLIP_LABEL = 1055;
constexpr int IDC_DISPLAY_DEPTH_LABEL = 1056;
constexpr int IDC_DISPLAY_POSTFX = 1065;
constexpr int IDC_DISPLAY_FX_COLORS = 1066;
constexpr int IDC_DISPLAY_FX_BLUR = 1067;
constexpr int IDC_DISPLAY_CUSTOMIZE = 1068;
constexpr int IDC_DISPLAY_ANTIALIASING_LABEL = 1069;
constexpr int IDC_DISPLAY_FILTERING_LABEL = 1070;
constexpr int IDC_DISPLAY_WATER_GEOM_LABEL = 1072;
constexpr int IDC_DISPLAY_PRESET_LABEL = 1074;
constexpr int IDC_DISPLAY_DEVICE = 1075;
constexpr int IDC_DISPLAY_MEMORY = 1076;
constexpr int IDC_DISPLAY_ZCLIP_BLOCKS = 1087;
constexpr int IDC_DISPLAY_COMPATIBILITY = 1097;
constexpr int IDC_DISPLAY_GROUP = 1100;
constexpr int IDC_DISPLAY_WATER_COMPLEX = 1105;

constexpr int IDD_NETWORK_PAGE = 133;
constexpr int IDC_NETWORK_PROXY_LOGIN = 1021;
constexpr int IDC_NETWORK_PROXY_PASSWORD = 1022;
constexpr int IDC_NETWORK_USE_PROXY = 1023;
constexpr int IDC_NETWORK_LOCAL_ADDRESS = 1024;
constexpr int IDC_NETWORK_DOWNLOAD = 1026;
constexpr int IDC_NETWORK_UPLOAD = 1027;
constexpr int IDC_NETWORK_SERVER_PORT = 1030;
constexpr int IDC_NETWORK_CLIENT_PORT = 1031;
constexpr int IDC_NETWORK_FORCED_ADDRESS = 1032;
constexpr int IDC_NETWORK_FORCED_PORT = 1033;
constexpr int IDC_NETWORK_SERVER_PORT_LABEL = 1075;
constexpr int IDC_NETWORK_CLIENT_PORT_LABEL = 1076;
constexpr int IDC_NETWORK_LOCAL_ADDRESS_LABEL = 1077;
constexpr int IDC_NETWORK_FORCED_LABEL = 1078;
constexpr int IDC_NETWORK_USE_PROXY_LABEL = 1079;
constexpr int IDC_NETWORK_LOGIN_LABEL = 1080;
constexpr int IDC_NETWORK_PASSWORD_LABEL = 1081;
constexpr int IDC_NETWORK_DOWNLOAD_LABEL = 1083;
constexpr int IDC_NETWORK_UPLOAD_LABEL = 1084;
constexpr int IDC_NETWORK_CACHE_LABEL = 1085;
constexpr int IDC_NETWORK_URL_LABEL = 1086;
constexpr int IDC_NETWORK_CACHE = 1088;
constexpr int IDC_NETWORK_URL = 1089;

constexpr int IDD_AUDIO_PAGE = 134;
constexpr int IDC_AUDIO_QUALITY_3D = 1015;
constexpr int IDC_AUDIO_ACCELERATION = 1018;
constexpr int IDC_AUDIO_EAX = 1019;
constexpr int IDC_AUDIO_SPEAKERS = 1020;
constexpr int IDC_AUDIO_QUALITY = 1021;
constexpr int IDC_AUDIO_ACCELERATION_LABEL = 1071;
constexpr int IDC_AUDIO_EAX_LABEL = 1072;
constexpr int IDC_AUDIO_QUALITY_3D_LABEL = 1073;
constexpr int IDC_AUDIO_QUALITY_LABEL = 1074;
constexpr int IDC_AUDIO_SPEAKERS_LABEL = 1075;

constexpr int IDD_GAME_PAGE = 141;
constexpr int IDC_GAME_SKIP_DEMO = 1031;
constexpr int IDC_GAME_SKIP_DEMO_LABEL = 1041;
constexpr int IDC_GAME_IGNORE_SKINS = 1052;
constexpr int IDC_GAME_IGNORE_SKINS_LABEL = 1053;
constexpr int IDC_GAME_OPP_SHADOWS = 1054;
constexpr int IDC_GAME_CAR_QUALITY_LABEL = 1055;
constexpr int IDC_GAME_CAR_SMOKE_LABEL = 1056;
constexpr int IDC_GAME_OPPONENTS_LABEL = 1057;
constexpr int IDC_GAME_CAR_QUALITY = 1058;
constexpr int IDC_GAME_CAR_SMOKE = 1059;
constexpr int IDC_GAME_OPPONENTS = 1060;
constexpr int IDC_GAME_PROJECTORS_LABEL = 1061;
constexpr int IDC_GAME_PROJECTORS = 1062;
constexpr int IDC_GAME_OPP_SHADOWS_LABEL = 1063;

constexpr int IDD_INPUTS_PAGE = 142;
constexpr int IDC_INPUTS_DEAD_ZONE = 1061;
constexpr int IDC_INPUTS_SENSITIVITY = 1062;
constexpr int IDC_INPUTS_ALTERNATE = 1068;
constexpr int IDC_INPUTS_FREEZE_AXES = 1069;
constexpr int IDC_INPUTS_DEAD_ZONE_LABEL = 1083;
constexpr int IDC_INPUTS_SENSITIVITY_LABEL = 1084;
constexpr int IDC_INPUTS_ALTERNATE_LABEL = 1085;
constexpr int IDC_INPUTS_FREEZE_AXES_LABEL = 1086;
// Configuration dialog.
constexpr int IDD_CONFIG = 137;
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
