/*
 * Defines the values the header declares; extern "C" gives the interface and class ids C linkage,
 * as other declarations of these GUIDs expect. The mutex and event are found across processes by
 * the exact text of their names, so every program using them must keep that text the same.
 */
#include "common/DeviceContract.h"
#include "common/ITavloVirtualVideoDevice.h"

const wchar_t DeviceFriendlyName[] = L"Tavlo Virtual Video Device";
const char DeviceFriendlyNameA[] = "Tavlo Virtual Video Device";
const wchar_t DeviceRegistryKeyPath[] = L"Software\\Tavlo\\Tavlo Virtual Video Device";
const wchar_t ConfigurationChangeCountValueName[] = L"ConfigurationChangeCount";

const wchar_t BroadcastMutexName[] = L"B9ED22D2-361A-0000-C092-6AF3EA676D48";
const wchar_t ConfigurationChangedEventName[] = L"D0A7BBFB-0B51-440d-8935-C4B24FE70D66";

extern "C" const IID IID_ITavloVirtualVideoDevice = {
    0x17CB5D40, 0xB0D0, 0x4BD9, {0x9F, 0xDB, 0x39, 0xBF, 0xAF, 0x63, 0x32, 0xA7}};
extern "C" const CLSID CLSID_TavloVirtualVideoDevice = {
    0xD882EE88, 0x2713, 0x4297, {0xA4, 0x5F, 0xD9, 0x62, 0x4B, 0x3C, 0x3A, 0x22}};
extern "C" const CLSID CLSID_TavloVirtualVideoDeviceProperties = {
    0x5687ED7C, 0x27F5, 0x4200, {0x81, 0xCF, 0xD7, 0x84, 0x97, 0x99, 0x39, 0xC3}};
