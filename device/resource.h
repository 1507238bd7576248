#pragma once

// Resources of the device module.
#define IDB_BANNER 108           // 800 x 50, 24-bit: over the picture of promotional accounts
#define IDB_NOT_BROADCASTING 112 // 230 x 157, 24-bit: shown while nobody broadcasts
