#pragma once

#include "common/ITavloVirtualVideoDevice.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A window handle stored as its 32-bit value (sign-extended on 64-bit Windows), and back.
HWND WindowFromConfigurationValue(DWORD value);
DWORD ConfigurationValueFromWindow(HWND window);

// 100-ns units per frame at a frame rate; 0 frames per second counts as 30.
std::int64_t FrameDuration(DWORD framesPerSecond);

// Brings values to what storing and loading them gives: a window that no
// longer exists becomes the desktop, a resolution index outside the table
// the nearest row.
void NormalizeConfigurationValues(CaptureConfigurationValues& values);

// The count of announced saves, stored next to the twelve values ("ConfigurationChangeCount"):
// an instance that missed a save's pulse still sees the count move. 0 when
// none is stored. Neither allocates nor throws.
DWORD ReadConfigurationChangeCount() noexcept;
// Moves the count on; called after the values of an announced save are written.
void AdvanceConfigurationChangeCount() noexcept;

// A device instance's configuration, stored under HKEY_CURRENT_USER. The
// twelve values come first, so a pointer to the record is a pointer to the
// block; the key path stays with the record when values are copied.
class CaptureConfiguration
{
  public:
    // Built-in defaults; Load reads the stored values.
    CaptureConfiguration();

    // Reads the twelve values; a missing or unreadable value takes its
    // default, a stored window that no longer exists becomes the desktop.
    // Creates the key. Always true.
    bool Load();
    // Writes the twelve values as REG_DWORD; a value that cannot be written
    // is skipped. Always true.
    bool Save() const;

    const CaptureConfigurationValues& values() const { return m_values; }
    // Copies the twelve values, leaving the key path alone.
    void setValues(const CaptureConfigurationValues& values) { m_values = values; }
    const std::wstring& keyPath() const { return m_keyPath; }

    HWND getWindowShared() const;
    void setWindowShared(HWND window);
    RECT getCaptureRect() const { return m_values.CaptureRect; }
    void setCaptureRect(const RECT& rect) { m_values.CaptureRect = rect; }
    LONG getCaptureType() const { return m_values.CaptureType; }
    void setCaptureType(LONG type) { m_values.CaptureType = type; }
    BOOL getShowCursor() const { return m_values.ShowCursor; }
    void setShowCursor(BOOL show) { m_values.ShowCursor = show; }
    BOOL getHighlightCursor() const { return m_values.HighlightCursor; }
    void setHighlightCursor(BOOL highlight) { m_values.HighlightCursor = highlight; }
    LONG getCaptureResolutionIndex() const { return m_values.CaptureResolutionIndex; }
    void setCaptureResolutionIndex(LONG index) { m_values.CaptureResolutionIndex = index; }
    DWORD getCaptureFPS() const { return m_values.CaptureFPS; }
    void setCaptureFPS(DWORD fps) { m_values.CaptureFPS = fps; }
    BOOL getIsPromoUser() const { return m_values.IsPromoUser; }
    void setIsPromoUser(BOOL promo) { m_values.IsPromoUser = promo; }
    DWORD getCaptureOptimization() const { return m_values.CaptureOptimization; }
    void setCaptureOptimization(DWORD optimization) { m_values.CaptureOptimization = optimization; }

    std::int64_t frameDuration() const { return FrameDuration(m_values.CaptureFPS); }

  private:
    CaptureConfigurationValues m_values; // first member: the record starts with the block
    std::wstring m_keyPath;
};
