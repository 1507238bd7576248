#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string_view>
#include <utility>

// Owns a BSTR and frees it once.
class Bstr
{
  public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text) : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(m_text); }

    BSTR get() const { return m_text; }
    // For out parameters: frees the current text first.
    BSTR* put()
    {
        SysFreeString(std::exchange(m_text, nullptr));
        return &m_text;
    }
    std::wstring_view view() const { return m_text ? std::wstring_view(m_text, SysStringLen(m_text)) : L""; }

  private:
    BSTR m_text = nullptr;
};
