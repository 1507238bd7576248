#pragma once

#include "device/CaptureConfiguration.h"
#include "device/WindowCapturer.h"
#include "device/compose/BannerOverlay.h"
#include "device/compose/FixedPicture.h"
#include "device/compose/FrameFormat.h"
#include "device/compose/GdiplusSession.h"

#include <functional>
#include <memory>

namespace Gdiplus
{
class Bitmap;
}

// Paints the device's frames: the screen picture from the capturer with the
// banner over it for promotional accounts, or the fixed picture shown while
// nobody broadcasts, fading in over what the buffer last held. Owns its GDI+
// session, the capturer and both pictures; what depends on the format is made
// once per format.
//
// Every call takes a buffer of at least FrameBytes(format.header) bytes and
// writes nothing beyond them.
class FrameComposer
{
  public:
    // Loads a bitmap resource of the device (GDI+ is running when it is called); null when there is none.
    using PictureLoader = std::function<std::unique_ptr<Gdiplus::Bitmap>(int resource)>;

    // The loader of the bitmap resources of `module`.
    static PictureLoader ResourcesOf(HINSTANCE module);

    FrameComposer(std::unique_ptr<WindowCapturer> capturer, const PictureLoader& pictures);
    ~FrameComposer();
    FrameComposer(const FrameComposer&) = delete;
    FrameComposer& operator=(const FrameComposer&) = delete;

    // The capturer's picture of the configured area, then the banner when it
    // is permitted and the account is promotional.
    void composeScreen(const FrameFormat& format, BYTE* buffer, const CaptureConfigurationValues& configuration,
                       bool bannerPermitted) noexcept;
    // `elapsedMs` into a fade of `fadeDurationMs`: the picture stretched over
    // the frame at opacity elapsed / fade; from the end of the fade on, fitted
    // at full opacity.
    void composeFixedPicture(const FrameFormat& format, BYTE* buffer, DWORD elapsedMs, DWORD fadeDurationMs) noexcept;

  private:
    void composeScreenOrThrow(const FrameFormat& format, BYTE* buffer, const CaptureConfigurationValues& configuration,
                              bool bannerPermitted);

    GdiplusSession m_gdiplus;
    std::unique_ptr<WindowCapturer> m_capturer;
    std::unique_ptr<FixedPicture> m_fixedPicture;
    std::unique_ptr<Gdiplus::Bitmap> m_bannerPicture;
    std::unique_ptr<BannerOverlay> m_banner;
};
