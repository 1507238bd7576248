#pragma once

#include <windows.h>

#include <string>

// Writes a bitmap (a DIB section or a device-dependent bitmap) as a PNG file
// through GDI+; false when GDI+ cannot encode or write it.
bool SavePng(HBITMAP bitmap, const std::wstring& path);

// A 32-bit DIB section of width x height (bottom-up) and its pixels.
struct DibSection {
    DibSection(HDC dc, int width, int height);
    ~DibSection();
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    BITMAPINFOHEADER header{};
};
