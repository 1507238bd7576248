/*
 * Checks that GuardComCall passes a body's HRESULT through, turns allocation exceptions into
 * E_OUTOFMEMORY, and turns any other exception, even a thrown int, into E_FAIL.
 */
#include "device/ComBoundary.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace
{

TEST(GuardComCall, ReturnsTheBodysResultAndMapsWhatItThrows)
{
    EXPECT_EQ(GuardComCall([] { return S_FALSE; }), S_FALSE);
    EXPECT_EQ(GuardComCall([] { return E_INVALIDARG; }), E_INVALIDARG);
    EXPECT_EQ(GuardComCall([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(GuardComCall([]() -> HRESULT { throw std::bad_array_new_length(); }), E_OUTOFMEMORY);
    EXPECT_EQ(GuardComCall([]() -> HRESULT { throw std::runtime_error("registry"); }), E_FAIL);
    EXPECT_EQ(GuardComCall([]() -> HRESULT { throw 42; }), E_FAIL);
}

} // namespace
