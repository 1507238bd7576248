#pragma once

#include <dshow.h>

// A media type handed out by a pin (GetFormat, GetStreamCaps): freed with its
// format block once the owner goes.
class OwnedMediaType
{
  public:
    OwnedMediaType() = default;
    ~OwnedMediaType();
    OwnedMediaType(const OwnedMediaType&) = delete;
    OwnedMediaType& operator=(const OwnedMediaType&) = delete;

    AM_MEDIA_TYPE** out() { return &m_type; }
    AM_MEDIA_TYPE* get() const { return m_type; }
    explicit operator bool() const { return m_type != nullptr; }
    // The bitmap header of a video-info type; null when there is none.
    const BITMAPINFOHEADER* header() const;

  private:
    AM_MEDIA_TYPE* m_type = nullptr;
};
