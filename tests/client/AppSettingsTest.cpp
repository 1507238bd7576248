#include "ClientRegistry.h"
#include "client/AppSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{

class AppSettingsTest : public ::testing::Test
{
  protected:
    void SetUp() override { ClientRegistry::deleteKey(); }
    void TearDown() override { ClientRegistry::deleteKey(); }
};

std::vector<std::wstring> valueNames()
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, AppSettings::kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    std::sort(names.begin(), names.end());
    return names;
}

bool contains(const std::vector<BYTE>& data, const void* needle, size_t size)
{
    const auto* bytes = static_cast<const BYTE*>(needle);
    return std::search(data.begin(), data.end(), bytes, bytes + size) != data.end();
}

TEST_F(AppSettingsTest, WithoutAKeyEveryFieldKeepsItsDefault)
{
    AppSettings settings;
    EXPECT_TRUE(settings.load());
    EXPECT_EQ(settings.CompanyName, "Tavlo");
    EXPECT_EQ(settings.AppName, "Tavlo Broadcast");
    EXPECT_EQ(settings.UpdateUrl, "https://broadcast.tavlo.example/broadcast/update/update.xml");
    EXPECT_EQ(settings.PromoUrl, "http://broadcast.tavlo.example/broadcast-ad.html");
    EXPECT_EQ(settings.LoginUrl, "https://broadcast.tavlo.example/login_2.php");
    EXPECT_EQ(settings.LogoutUrl, "https://broadcast.tavlo.example/logout.php");
    EXPECT_EQ(settings.LoginCheckScript, "http://broadcast.tavlo.example/login_check_2.php");
    EXPECT_EQ(settings.RecoverPassUrl, "http://broadcast.tavlo.example/recoverpass.php");
    EXPECT_EQ(settings.SignupUrl, "http://broadcast.tavlo.example/signup.php");
    EXPECT_EQ(settings.ProfileUrl, "http://broadcast.tavlo.example/my_profile.php");
    EXPECT_EQ(settings.AppGuardMutexName, "{C9898268-8A79-47c7-B6AE-95CD26C7C375}");
    EXPECT_EQ(settings.RememberPassword, 0u);
    EXPECT_EQ(settings.Username, "");
    EXPECT_EQ(settings.Password, "");
    EXPECT_EQ(settings.IsCuriousInConfirmations, 0u);
    // Reading creates nothing.
    EXPECT_FALSE(ClientRegistry::keyExists());
}

TEST_F(AppSettingsTest, SaveWritesAllFifteenValuesWithTheirTypes)
{
    AppSettings settings;
    EXPECT_TRUE(settings.save());

    const std::vector<std::wstring> expected = {
        L"AppGuardMutexName", L"AppName",   L"CompanyName",    L"IsCuriousInConfirmations",
        L"LoginCheckScript",  L"LoginUrl",  L"LogoutUrl",      L"Password",
        L"ProfileUrl",        L"PromoUrl",  L"RecoverPassUrl", L"RememberPassword",
        L"SignupUrl",         L"UpdateUrl", L"Username"};
    EXPECT_EQ(valueNames(), expected);
    EXPECT_EQ(ClientRegistry::readDword(L"RememberPassword"), 0u);
    EXPECT_EQ(ClientRegistry::readDword(L"IsCuriousInConfirmations"), 0u);
    EXPECT_EQ(ClientRegistry::read(L"Password")->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(ClientRegistry::readString(L"Username"), L"");
    EXPECT_EQ(ClientRegistry::readString(L"AppName"), L"Tavlo Broadcast");
    EXPECT_EQ(ClientRegistry::readString(L"LoginUrl"), L"https://broadcast.tavlo.example/login_2.php");
    EXPECT_EQ(ClientRegistry::readString(L"AppGuardMutexName"), L"{C9898268-8A79-47c7-B6AE-95CD26C7C375}");
}

TEST_F(AppSettingsTest, SavedValuesLoadBackUnchanged)
{
    AppSettings saved;
    saved.CompanyName = "Company";
    saved.AppName = "App";
    saved.UpdateUrl = "http://127.0.0.1:1/u";
    saved.PromoUrl = "http://127.0.0.1:1/p";
    saved.LoginUrl = "https://127.0.0.1:1/l";
    saved.LogoutUrl = "https://127.0.0.1:1/o";
    saved.LoginCheckScript = "http://127.0.0.1:1/c";
    saved.RecoverPassUrl = "http://127.0.0.1:1/r";
    saved.SignupUrl = "http://127.0.0.1:1/s";
    saved.ProfileUrl = "http://127.0.0.1:1/m";
    saved.AppGuardMutexName = "guard";
    saved.RememberPassword = 1;
    saved.Username = "user name";
    saved.Password = "p&ss %20 word";
    saved.IsCuriousInConfirmations = 0xFFFFFFFF;
    saved.save();

    AppSettings loaded;
    loaded.load();
    EXPECT_EQ(loaded.CompanyName, saved.CompanyName);
    EXPECT_EQ(loaded.AppName, saved.AppName);
    EXPECT_EQ(loaded.UpdateUrl, saved.UpdateUrl);
    EXPECT_EQ(loaded.PromoUrl, saved.PromoUrl);
    EXPECT_EQ(loaded.LoginUrl, saved.LoginUrl);
    EXPECT_EQ(loaded.LogoutUrl, saved.LogoutUrl);
    EXPECT_EQ(loaded.LoginCheckScript, saved.LoginCheckScript);
    EXPECT_EQ(loaded.RecoverPassUrl, saved.RecoverPassUrl);
    EXPECT_EQ(loaded.SignupUrl, saved.SignupUrl);
    EXPECT_EQ(loaded.ProfileUrl, saved.ProfileUrl);
    EXPECT_EQ(loaded.AppGuardMutexName, saved.AppGuardMutexName);
    EXPECT_EQ(loaded.RememberPassword, saved.RememberPassword);
    EXPECT_EQ(loaded.Username, saved.Username);
    EXPECT_EQ(loaded.Password, saved.Password);
    EXPECT_EQ(loaded.IsCuriousInConfirmations, saved.IsCuriousInConfirmations);
}

struct StoredValue {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<BYTE> wideBytes(const std::wstring& text, bool withNul)
{
    const size_t count = text.size() + (withNul ? 1 : 0);
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + count * sizeof(wchar_t));
}

// Strings without a terminating NUL are covered by RegistryText's own tests:
// the registry functions of the test bench hand such values out terminated.
TEST_F(AppSettingsTest, MalformedValuesKeepTheirDefaults)
{
    const std::vector<StoredValue> cases = {
        {L"AppName", REG_DWORD, {1, 0, 0, 0}},
        {L"PromoUrl", REG_BINARY, wideBytes(L"http://binary", true)},
        {L"UpdateUrl", REG_SZ, {}},
        {L"SignupUrl", REG_SZ, {'a', 0, 0}},
        {L"Username", REG_MULTI_SZ, wideBytes(std::wstring(L"a\0b\0", 4), true)},
        {L"Password", REG_DWORD, {7, 0, 0, 0}},
        {L"RememberPassword", REG_SZ, wideBytes(L"1", true)},
        {L"RememberPassword", REG_BINARY, {1, 0, 0, 0}},
        {L"IsCuriousInConfirmations", REG_DWORD, {1, 0}},
        {L"IsCuriousInConfirmations", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
    };
    const AppSettings defaults;
    for (const StoredValue& value : cases) {
        SCOPED_TRACE(testing::Message() << "value " << std::string(value.name, value.name + wcslen(value.name))
                                        << " type " << value.type << " size " << value.data.size());
        ClientRegistry::deleteKey();
        ClientRegistry::write(value.name, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
        AppSettings settings;
        EXPECT_TRUE(settings.load());
        EXPECT_EQ(settings.AppName, defaults.AppName);
        EXPECT_EQ(settings.LoginUrl, defaults.LoginUrl);
        EXPECT_EQ(settings.PromoUrl, defaults.PromoUrl);
        EXPECT_EQ(settings.UpdateUrl, defaults.UpdateUrl);
        EXPECT_EQ(settings.SignupUrl, defaults.SignupUrl);
        EXPECT_EQ(settings.Username, defaults.Username);
        EXPECT_EQ(settings.Password, defaults.Password);
        EXPECT_EQ(settings.RememberPassword, defaults.RememberPassword);
        EXPECT_EQ(settings.IsCuriousInConfirmations, defaults.IsCuriousInConfirmations);
    }
}

TEST_F(AppSettingsTest, AStringStoredAsDwordIsRewrittenAsString)
{
    ClientRegistry::writeDword(L"PromoUrl", 5);
    AppSettings settings;
    settings.load();
    settings.save();
    EXPECT_EQ(ClientRegistry::readString(L"PromoUrl"), L"http://broadcast.tavlo.example/broadcast-ad.html");
}

TEST_F(AppSettingsTest, AcceptedStringForms)
{
    struct Case {
        DWORD type;
        std::vector<BYTE> data;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Taken as stored, not expanded.
        {REG_EXPAND_SZ, wideBytes(L"%TEMP%\\x", true), "%TEMP%\\x"},
        // An empty string replaces the default.
        {REG_SZ, wideBytes(L"", true), ""},
        // The text ends at its first NUL.
        {REG_SZ, wideBytes(std::wstring(L"one\0two", 7), true), "one"},
    };
    for (const Case& value : cases) {
        SCOPED_TRACE(value.expected);
        ClientRegistry::deleteKey();
        ClientRegistry::write(L"CompanyName", value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
        AppSettings settings;
        settings.load();
        EXPECT_EQ(settings.CompanyName, value.expected);
    }
}

TEST_F(AppSettingsTest, PasswordIsStoredProtectedForTheUser)
{
    const std::string password = "Secret-Password-42";
    AppSettings settings;
    settings.Password = password;
    settings.save();

    const auto stored = ClientRegistry::read(L"Password");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_BINARY));
    const std::wstring wide(password.begin(), password.end());
    EXPECT_FALSE(contains(stored->data, password.data(), password.size()));
    EXPECT_FALSE(contains(stored->data, wide.data(), wide.size() * sizeof(wchar_t)));

    AppSettings loaded;
    loaded.load();
    EXPECT_EQ(loaded.Password, password);
}

TEST_F(AppSettingsTest, PlainPasswordOfAnEarlierInstallationIsReadAndWrittenBackProtected)
{
    ClientRegistry::writeString(L"Password", L"old plain");
    AppSettings settings;
    settings.load();
    EXPECT_EQ(settings.Password, "old plain");
    settings.save();
    EXPECT_EQ(ClientRegistry::read(L"Password")->type, static_cast<DWORD>(REG_BINARY));
    AppSettings again;
    again.load();
    EXPECT_EQ(again.Password, "old plain");
}

TEST_F(AppSettingsTest, UnreadableProtectedPasswordKeepsTheDefault)
{
    const std::vector<BYTE> garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ClientRegistry::write(L"Password", REG_BINARY, garbage.data(), static_cast<DWORD>(garbage.size()));
    ClientRegistry::write(L"Username", REG_BINARY, nullptr, 0);
    AppSettings settings;
    settings.load();
    EXPECT_EQ(settings.Password, "");
    EXPECT_EQ(settings.Username, "");
}

TEST_F(AppSettingsTest, AnUnreadablePasswordIsKeptUnlessANewOneIsSetOrItIsNoLongerRemembered)
{
    const std::vector<BYTE> foreign = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto stored = [] { return ClientRegistry::read(L"Password")->data; };
    const struct {
        const char* what;
        DWORD remember;
        std::string typed;
        bool kept;
    } cases[] = {
        {"nothing typed", 1, "", true},
        {"a new password typed", 1, "typed anew", false},
        {"no longer remembered", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClientRegistry::write(L"Password", REG_BINARY, foreign.data(), static_cast<DWORD>(foreign.size()));
        ClientRegistry::writeDword(L"RememberPassword", 1);
        AppSettings settings;
        settings.load();
        ASSERT_EQ(settings.Password, "");
        settings.RememberPassword = c.remember;
        settings.Password = c.typed;
        settings.save();
        EXPECT_EQ(stored() == foreign, c.kept);
        AppSettings again;
        again.load();
        EXPECT_EQ(again.Password, c.kept ? "" : c.typed);
    }
}

} // namespace
