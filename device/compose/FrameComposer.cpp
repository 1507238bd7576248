/*
 * Builds the composer's pictures through a loader and fills frame buffers with either the
 * capturer's screen picture plus banner or the fixed picture. GDI+ starts in the m_gdiplus member
 * before the constructor body loads any bitmap. Both compose calls check the buffer and format
 * first and swallow any exception, leaving the buffer as it stands.
 */
#include "device/compose/FrameComposer.h"

#include "device/FrameTiming.h"
#include "device/resource.h"

#include <gdiplus.h>

#include <cmath>

namespace
{

// BannerOverlay rounds this to 166 / 256.
constexpr float BannerOpacity = 0.65f;

bool drawable(const FrameFormat& format, const BYTE* buffer)
{
    // Refuses a null buffer, an invalid format and a format whose FrameBytes is zero.
    return buffer != nullptr && format.valid && FrameBytes(format.header) > 0;
}

} // namespace

FrameComposer::PictureLoader FrameComposer::ResourcesOf(HINSTANCE module)
{
    return [module](int resource) -> std::unique_ptr<Gdiplus::Bitmap> {
        // The unique_ptr owns the bitmap FromResource returns; a failed status gives null, so the
        // composer leaves that picture out.
        std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromResource(module, MAKEINTRESOURCEW(resource)));
        if (!picture || picture->GetLastStatus() != Gdiplus::Ok)
            return nullptr;
        return picture;
    };
}

FrameComposer::FrameComposer(std::unique_ptr<WindowCapturer> capturer, const PictureLoader& pictures)
    : m_capturer(std::move(capturer))
{
    std::unique_ptr<Gdiplus::Bitmap> fixed = pictures ? pictures(IDB_NOT_BROADCASTING) : nullptr;
    if (fixed) {
        // Upside down: drawn in the bottom-up buffer's row order it shows upright.
        fixed->RotateFlip(Gdiplus::Rotate180FlipX);
        m_fixedPicture = std::make_unique<FixedPicture>(std::move(fixed));
    }
    // Kept here because BannerOverlay does not own it; declared before m_banner, it outlives the
    // overlay.
    m_bannerPicture = pictures ? pictures(IDB_BANNER) : nullptr;
    if (m_bannerPicture)
        m_banner = std::make_unique<BannerOverlay>(m_bannerPicture.get(), BannerOpacity);
}

FrameComposer::~FrameComposer() = default;

void FrameComposer::composeScreen(const FrameFormat& format, BYTE* buffer,
                                  const CaptureConfigurationValues& configuration, bool bannerPermitted) noexcept
{
    if (!drawable(format, buffer))
        return;
    // A frame that cannot get what its format needs (memory for a surface or
    // a scaled picture) goes out with what the buffer holds.
    try {
        composeScreenOrThrow(format, buffer, configuration, bannerPermitted);
    } catch (...) {
    }
}

void FrameComposer::composeScreenOrThrow(const FrameFormat& format, BYTE* buffer,
                                         const CaptureConfigurationValues& configuration, bool bannerPermitted)
{
    if (m_capturer) {
        // A copy, so whatever Capture does with the rectangle never reaches the configuration.
        RECT source = configuration.CaptureRect;
        m_capturer->Capture(WindowFromConfigurationValue(configuration.WindowShared), &source, buffer, &format.header,
                            configuration.ShowCursor != FALSE, configuration.HighlightCursor != FALSE,
                            configuration.CaptureType, static_cast<int>(configuration.CaptureOptimization));
    }
    // Drawn after the capture so it lies over it; without a capturer it lies over what the buffer
    // already held.
    if (bannerPermitted && configuration.IsPromoUser && m_banner)
        m_banner->draw(format.header, buffer);
}

void FrameComposer::composeFixedPicture(const FrameFormat& format, BYTE* buffer, DWORD elapsedMs,
                                        DWORD fadeDurationMs) noexcept
{
    if (!drawable(format, buffer) || !m_fixedPicture)
        return;
    try {
        // A fade of 0 ms goes straight to the fitted picture; halfway through, opacity 0.5 becomes
        // alpha lround(128.0) = 128.
        if (elapsedMs < fadeDurationMs) {
            const float opacity = FadeOpacity(elapsedMs, fadeDurationMs);
            m_fixedPicture->drawBlended(format, buffer, static_cast<unsigned>(std::lround(opacity * 256.0f)));
        } else {
            m_fixedPicture->drawFitted(format, buffer);
        }
    } catch (...) {
        // As for the screen: the buffer keeps what it holds.
    }
}
