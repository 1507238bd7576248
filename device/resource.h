#pragma once

// Resources of the device module.
#define IDB_BANNER 108           // 800 x 50, 24-bit: over the picture of promotional accounts
#define IDB_NOT_BROADCASTING 112 // 230 x 157, 24-bit: shown while nobody broadcasts

// The capture settings page.
#define IDD_CAPTURE_PAGE 102
#define IDS_CAPTURE_PAGE_TITLE 1015
#define IDB_TARGET 1021          // 31 x 28, 16 colours: the window target at rest
#define IDB_TARGET_EMPTY 1022    // the window picture without the target, while dragging
#define IDB_TARGET_DISABLED 1023 // the resting picture greyed
#define IDC_TARGET_CURSOR 1025   // 32 x 32, hotspot (9, 9)

#define IDC_ENTIRE_DESKTOP 1016
#define IDC_PRIMARY_DISPLAY 1017
#define IDC_RECTANGULAR_AREA 1018
#define IDC_WINDOW 1019
#define IDC_TARGET 1020
#define IDC_CURSOR_TRACKING 1021
#define IDC_SELECTION_LABEL 1024
#define IDC_RESOLUTION 1027
#define IDC_FRAME_RATE 1028
#define IDC_SHOW_CURSOR 1029
#define IDC_HIGHLIGHT_CURSOR 1030
#define IDC_STREAMING_VIDEO 1031
#define IDC_BEST_PERFORMANCE 1034
#define IDC_BEST_QUALITY 1035
