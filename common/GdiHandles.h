#pragma once

#include <windows.h>

#include <utility>

// Owners of GDI resources, each released the way its kind requires.

// A window's device context from GetDC, released with ReleaseDC.
class WindowDC
{
  public:
    explicit WindowDC(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC()
    {
        if (m_dc)
            ReleaseDC(m_window, m_dc);
    }
    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

  private:
    HWND m_window;
    HDC m_dc;
};

// A memory device context from CreateCompatibleDC, freed with DeleteDC.
class MemoryDC
{
  public:
    explicit MemoryDC(HDC compatibleWith) : m_dc(CreateCompatibleDC(compatibleWith)) {}
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    ~MemoryDC()
    {
        if (m_dc)
            DeleteDC(m_dc);
    }
    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

  private:
    HDC m_dc;
};

// A GDI object (bitmap, brush, pen, region, font) freed with DeleteObject.
template <typename T> class GdiObject
{
  public:
    GdiObject() = default;
    explicit GdiObject(T object) : m_object(object) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    ~GdiObject() { reset(); }

    T get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Hands the object to a new owner.
    T release() { return std::exchange(m_object, nullptr); }
    void reset(T object = nullptr)
    {
        if (m_object)
            DeleteObject(m_object);
        m_object = object;
    }

  private:
    T m_object = nullptr;
};

// Selects an object into a device context and puts the previous one back.
class SelectedObject
{
  public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject()
    {
        if (m_previous && m_previous != HGDI_ERROR)
            SelectObject(m_dc, m_previous);
    }

  private:
    HDC m_dc;
    HGDIOBJ m_previous;
};
