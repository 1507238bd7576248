#pragma once

#include <objbase.h>

#include <cstddef>
#include <utility>

// Owns memory from CoTaskMemAlloc until it is handed to a caller (release)
// or freed with CoTaskMemFree.
template <class T> class CoTaskMemPtr
{
  public:
    CoTaskMemPtr() = default;
    explicit CoTaskMemPtr(T* p) : m_p(p) {}
    CoTaskMemPtr(const CoTaskMemPtr&) = delete;
    CoTaskMemPtr& operator=(const CoTaskMemPtr&) = delete;
    CoTaskMemPtr(CoTaskMemPtr&& other) noexcept : m_p(other.release()) {}
    CoTaskMemPtr& operator=(CoTaskMemPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~CoTaskMemPtr() { reset(); }

    // Allocates `bytes` bytes (uninitialised); empty on failure.
    static CoTaskMemPtr allocate(std::size_t bytes) { return CoTaskMemPtr(static_cast<T*>(CoTaskMemAlloc(bytes))); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    T* release() { return std::exchange(m_p, nullptr); }
    void reset(T* p = nullptr)
    {
        if (m_p)
            CoTaskMemFree(m_p);
        m_p = p;
    }

  private:
    T* m_p = nullptr;
};
