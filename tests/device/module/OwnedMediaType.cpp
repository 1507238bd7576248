/*
 * Frees the media type that was filled through out(), together with its format block, by
 * DeleteMediaType. header() reads a bitmap header only from a video-info format block that is
 * large enough to hold one.
 */
#include "tests/device/module/OwnedMediaType.h"

#include "device/baseclasses/MediaTypeHelpers.h"

#include <uuids.h>

OwnedMediaType::~OwnedMediaType()
{
    if (m_type)
        DeleteMediaType(m_type);
}

const BITMAPINFOHEADER* OwnedMediaType::header() const
{
    if (m_type == nullptr || m_type->formattype != FORMAT_VideoInfo || m_type->pbFormat == nullptr ||
        m_type->cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(m_type->pbFormat)->bmiHeader;
}
