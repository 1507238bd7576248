#pragma once

#include <windows.h>

#include <exception>
#include <new>

// Runs the body of a COM method so that no C++ exception leaves it: an
// allocation failure becomes E_OUTOFMEMORY, anything else E_FAIL. The body
// returns the method's HRESULT.
template <class Body> HRESULT GuardComCall(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
