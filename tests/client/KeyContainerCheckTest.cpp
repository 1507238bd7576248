/*
 * Deletes the current user's default key container of the base RSA provider. It then checks that
 * checkUserKeyContainer makes it again with both a signature key pair and an exchange key pair,
 * and that it succeeds again once the container exists.
 */
#include "client/KeyContainerCheck.h"

#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

namespace
{

bool hasKeyPair(DWORD keySpec)
{
    HCRYPTPROV provider = 0;
    // Opening without flags fails when the container is absent, which counts as no key pair.
    if (!CryptAcquireContextA(&provider, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, 0))
        return false;
    HCRYPTKEY key = 0;
    const bool found = CryptGetUserKey(provider, keySpec, &key) != FALSE;
    if (found)
        CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
    return found;
}

TEST(KeyContainerCheck, CreatesTheUsersContainerAndBothKeyPairs)
{
    HCRYPTPROV deleted = 0;
    // The result is ignored, so a container that is already absent is fine.
    CryptAcquireContextA(&deleted, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
    ASSERT_FALSE(hasKeyPair(AT_SIGNATURE));

    EXPECT_TRUE(checkUserKeyContainer());
    EXPECT_TRUE(hasKeyPair(AT_SIGNATURE));
    EXPECT_TRUE(hasKeyPair(AT_KEYEXCHANGE));
    // An existing container is fine as it is.
    EXPECT_TRUE(checkUserKeyContainer());
}

} // namespace
