/*
 * Opens the current user's default container of the base RSA provider, creating the container if
 * it is missing. It then checks the signature pair and the key-exchange pair in that order,
 * generating whichever is absent. ProviderContext releases the provider handle when the check
 * returns.
 */
#include "client/KeyContainerCheck.h"

#include <windows.h>

#include <wincrypt.h>

namespace
{

class ProviderContext
{
  public:
    ~ProviderContext()
    {
        // A handle of 0 means no acquire succeeded, so there is nothing to release.
        if (m_provider)
            CryptReleaseContext(m_provider, 0);
    }
    bool acquire(DWORD flags)
    {
        // With flags 0 this opens an existing container. With CRYPT_NEWKEYSET it creates one.
        return CryptAcquireContextA(&m_provider, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, flags) != FALSE;
    }
    HCRYPTPROV get() const { return m_provider; }

  private:
    HCRYPTPROV m_provider = 0;
};

enum class KeyPair { Present, NotGenerated, Unreadable };

// Gets the user's key pair of the given kind, generating it when there is none.
KeyPair ensureKeyPair(HCRYPTPROV provider, DWORD keySpec)
{
    HCRYPTKEY key = 0;
    if (CryptGetUserKey(provider, keySpec, &key)) {
        CryptDestroyKey(key);
        return KeyPair::Present;
    }
    // Only NTE_NO_KEY means the pair does not exist yet. Any other error leaves the container
    // unreadable, and nothing is generated.
    if (GetLastError() != static_cast<DWORD>(NTE_NO_KEY))
        return KeyPair::Unreadable;
    if (!CryptGenKey(provider, keySpec, 0, &key))
        return KeyPair::NotGenerated;
    CryptDestroyKey(key);
    return KeyPair::Present;
}

} // namespace

bool checkUserKeyContainer()
{
    ProviderContext context;
    // The plain open is tried first. Only if it fails is a new key set created.
    if (!context.acquire(0) && !context.acquire(CRYPT_NEWKEYSET))
        return false;
    const KeyPair signature = ensureKeyPair(context.get(), AT_SIGNATURE);
    // An unreadable signature pair stops the check before the exchange pair is touched. A
    // signature pair that could not be generated still lets the exchange pair be tried.
    if (signature == KeyPair::Unreadable)
        return false;
    const KeyPair exchange = ensureKeyPair(context.get(), AT_KEYEXCHANGE);
    return signature == KeyPair::Present && exchange == KeyPair::Present;
}
