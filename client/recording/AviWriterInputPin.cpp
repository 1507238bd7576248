/*
 * Accepts an uncompressed-format video or PCM audio connection for the AVI writer and forwards
 * each sample delivered to this pin to the owning AviFileWriter. The pin is passed along so the
 * writer can tell which stream the sample belongs to.
 */
#include "client/recording/AviWriterInputPin.h"

#include "client/recording/AviFileWriter.h"

#include <amvideo.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

AviWriterInputPin::AviWriterInputPin(AviFileWriter& filter, CCritSec* lock, LPCWSTR name)
    : StreamInputPin(NAME("AVI writer input"), &filter, lock, name), m_writer(filter)
{
}

// Each branch checks cbFormat against the structure before reading it, so a short format block is
// refused rather than over-read. Video height may have either sign (top-down or bottom-up), and
// width must be positive. Audio must be PCM with nonzero block alignment and byte rate, which the
// AVI headers use as scale and rate.
HRESULT AviWriterInputPin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (pmt->pbFormat == nullptr)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (pmt->majortype == MEDIATYPE_Video && pmt->formattype == FORMAT_VideoInfo &&
        pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
        return video->bmiHeader.biWidth > 0 && video->bmiHeader.biHeight != 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (pmt->majortype == MEDIATYPE_Audio && pmt->formattype == FORMAT_WaveFormatEx &&
        pmt->cbFormat >= sizeof(WAVEFORMATEX)) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
        return wave->wFormatTag == WAVE_FORMAT_PCM && wave->nBlockAlign > 0 && wave->nAvgBytesPerSec > 0
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AviWriterInputPin::receiveSample(IMediaSample* sample)
{
    // The writer's result is returned to the base pin unchanged.
    return m_writer.write(*this, sample);
}
