/*
 * Wraps the per-user data protection calls, turning text into an opaque blob and back. The text is
 * stored with its terminating NUL, which the unprotect side requires. LocalBlob frees each output
 * buffer on every return path.
 */
#include "client/ProtectedText.h"

#include <dpapi.h>

namespace
{

// Frees the output of the data protection calls.
struct LocalBlob {
    // Filled by CryptProtectData or CryptUnprotectData, which allocate pbData with LocalAlloc.
    DATA_BLOB blob{};
    ~LocalBlob()
    {
        if (blob.pbData)
            LocalFree(blob.pbData);
    }
};

} // namespace

std::optional<std::vector<BYTE>> protectForCurrentUser(std::string_view text)
{
    // The terminating NUL goes in too, so that an empty text still makes a
    // non-empty blob.
    std::vector<BYTE> plain(text.begin(), text.end());
    plain.push_back(0);
    DATA_BLOB in{static_cast<DWORD>(plain.size()), plain.data()};
    LocalBlob out;
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show a prompt. The string is
    // stored in the blob as its description.
    const BOOL ok =
        CryptProtectData(&in, L"Tavlo Broadcast", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob);
    // The plain copy is wiped whether or not protection succeeded.
    SecureZeroMemory(plain.data(), plain.size());
    if (!ok)
        return std::nullopt;
    // The result is copied into a vector because out's buffer is freed when the function returns.
    return std::vector<BYTE>(out.blob.pbData, out.blob.pbData + out.blob.cbData);
}

std::optional<std::string> unprotectForCurrentUser(const std::vector<BYTE>& blob)
{
    if (blob.empty())
        return std::nullopt;
    // The blob is copied because DATA_BLOB takes a non-const pointer.
    std::vector<BYTE> copy(blob);
    DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.data()};
    LocalBlob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(out.blob.pbData);
    const DWORD size = out.blob.cbData;
    std::optional<std::string> result;
    // Only data ending in a NUL is accepted, and that NUL is dropped. Otherwise the result stays
    // empty.
    if (size > 0 && data[size - 1] == '\0')
        result = std::string(data, data + size - 1);
    // The plaintext buffer is wiped before LocalBlob frees it.
    SecureZeroMemory(out.blob.pbData, size);
    return result;
}
