#pragma once

// Dialogs and controls of the framework's tests.
#define IDD_PLAIN 300
#define IDD_LINKS 301
#define IDD_BROWSER 302
#define IDD_UNREGISTERED_CONTROL 303
#define IDD_UNKNOWN_PROGID 304
#define IDD_NOT_A_CONTROL 305
#define IDD_MISSING 399

#define IDC_BUTTON 1001
#define IDC_OTHER 1002
#define IDC_ADDRESS_LINK 1007
#define IDC_COMMAND_LINK 1017
#define IDC_PANE 1009
