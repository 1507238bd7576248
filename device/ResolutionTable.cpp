/*
 * Supplies the fixed output sizes offered, ending with the primary screen size when the current
 * display mode can be read. It also supplies the frame rate choices and a clamp that keeps a
 * stored size index inside the table.
 */
#include "device/ResolutionTable.h"

#include <windows.h>

std::vector<VideoResolution> BuildResolutionTable()
{
    std::vector<VideoResolution> table = {
        {160, 120, L"CGA/EGA"},  {320, 240, L"CGA/EGA"},   {480, 360, L""},      {640, 480, L"VGA"},
        {720, 480, L"NTSC"},     {720, 576, L"PAL"},       {800, 600, L"SVGA"},  {960, 760, L""},
        {1024, 600, L""},        {1024, 768, L"UVGA"},     {1152, 864, L"XGA+"}, {1280, 720, L"HD Ready"},
        {1280, 768, L"WXGA"},    {1280, 800, L""},         {1280, 960, L""},     {1280, 1024, L"SXGA"},
        {1366, 768, L""},        {1440, 900, L""},         {1600, 1200, L""},    {1680, 1024, L"WSXGA"},
        {1680, 1050, L"WSXGA+"}, {1920, 1080, L"Full HD"},
    };
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        table.push_back({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), L"System"});
    return table;
}

std::vector<unsigned> BuildFrameRateList()
{
    // The rates run from highest to lowest, so index 0 is 30.
    return {30, 25, 20, 15, 10, 5, 4, 3, 2, 1};
}

int ClampResolutionIndex(int index, int rowCount)
{
    // For example, index 25 with 23 rows gives 22, while an empty table or a negative index gives
    // 0.
    if (rowCount <= 0 || index < 0)
        return 0;
    return index >= rowCount ? rowCount - 1 : index;
}
