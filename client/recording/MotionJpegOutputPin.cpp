/*
 * Offers the encoder's one Motion JPEG type downstream, and only once the input pin is connected,
 * since that type is derived from the input. Output buffers are sized to the encoder's largest
 * possible picture.
 */
#include "client/recording/MotionJpegOutputPin.h"

#include "client/recording/MotionJpegEncoder.h"

#include <uuids.h>
#include <vfwmsgs.h>

MotionJpegOutputPin::MotionJpegOutputPin(MotionJpegEncoder& filter, CCritSec* lock)
    : CBaseOutputPin(NAME("Motion JPEG output"), &filter, lock, nullptr, L"Output"), m_encoder(filter)
{
}

HRESULT MotionJpegOutputPin::CheckConnect(IPin* pPin)
{
    // The output's format follows the input's.
    if (!m_encoder.inputConnected())
        return VFW_E_NO_TYPES;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT MotionJpegOutputPin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (!m_encoder.inputConnected())
        return VFW_E_NOT_CONNECTED;
    // Only an exact match of the encoder's current output type is accepted.
    return *pmt == CMediaType(m_encoder.outputType()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MotionJpegOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0 || !m_encoder.inputConnected())
        return VFW_S_NO_MORE_ITEMS;
    return pMediaType->Set(m_encoder.outputType());
}

HRESULT MotionJpegOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest)
{
    if (pAlloc == nullptr || ppropInputRequest == nullptr)
        return E_POINTER;
    // The size goes into the allocator's long cbBuffer, so zero or anything above the largest long
    // is refused.
    const size_t wanted = m_encoder.maximumPictureSize();
    if (wanted == 0 || wanted > 0x7FFFFFFF)
        return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES request = *ppropInputRequest;
    // At least two buffers are asked for, each no smaller than the largest picture. With wanted
    // 3,000,000 and a request for 1 buffer of 0 bytes, 2 buffers of 3,000,000 bytes are requested.
    request.cBuffers = request.cBuffers < 2 ? 2 : request.cBuffers;
    request.cbBuffer = static_cast<long>(wanted) > request.cbBuffer ? static_cast<long>(wanted) : request.cbBuffer;
    request.cbAlign = request.cbAlign < 1 ? 1 : request.cbAlign;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < static_cast<long>(wanted) || actual.cBuffers < 1 ? E_FAIL : S_OK;
}
