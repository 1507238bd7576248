#pragma once

// Resources of the client program.

// Pictures.
#define IDI_APPLICATION_ICON 128
#define IDI_ONLINE 208
#define IDI_OFFLINE 209
#define IDI_RECORD 214
#define IDB_RECORDING 215
#define IDI_AUDIO_SETTINGS 217
#define IDB_LOGO 218
#define IDB_SWITCH_ON 220
#define IDB_SWITCH_OFF 221

// The main window and its controls.
#define IDD_MAIN 204
#define IDC_USERNAME 1000
#define IDC_PASSWORD 1001
#define IDC_REMEMBER_PASSWORD 1002
#define IDC_SIGN_IN 1003
#define IDC_STATUS_ICON 1005
#define IDC_STATUS_TEXT 1006
#define IDC_FORGOT_PASSWORD 1007
#define IDC_SIGN_UP 1008
#define IDC_BROWSER 1009
#define IDC_LOGO 1010
#define IDC_PREVIEW 1012
#define IDC_DEVICE_LIST 1013
#define IDC_USERNAME_LABEL 1014
#define IDC_PASSWORD_LABEL 1015
#define IDC_SETTINGS 1016
#define IDC_SIGN_OUT 1017
#define IDC_PROFILE 1018
#define IDC_RECORD 1020
#define IDC_DIRECTORY 1022
#define IDC_RECORDING_INFO 1026
#define IDC_RECORDING_INDICATOR 1027
#define IDC_SWITCH 1034

// The notification-area menu and its commands.
#define IDR_TRAY_MENU 1011
#define ID_TRAY_SHOW 32776
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665

// The About box.
#define IDD_ABOUT 100
#define IDC_ABOUT_HOME 1023
#define IDC_ABOUT_VERSION 1029
#define IDC_ABOUT_BUILD 1030

// The update window.
#define IDD_UPDATE 216
#define IDC_UPDATE_PROGRESS 1030
#define IDC_UPDATE_TEXT 1031

// The recording dialog.
#define IDD_RECORD 212
#define IDC_PROFILE_LIST 1025
#define IDC_AUDIO_LIST 1026
#define IDC_AUDIO_SETTINGS 1033
