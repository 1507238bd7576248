/*
 * Loads and saves the client's settings under its per-user registry key, one typed helper per
 * value kind. A read helper leaves the field at its default when the value is missing or of an
 * unusable type. A write helper opens or creates the key for each value. Strings are converted
 * between the registry's wide text and the system code page. The password goes through per-user
 * protection in both directions, and load records whether a stored protected password could not be
 * unprotected, so that save can leave it in place.
 */
#include "client/AppSettings.h"

#include "client/ProtectedText.h"
#include "client/RegistryText.h"
#include "client/TextConversion.h"
#include "common/RegistryKey.h"

#include <cstring>
#include <optional>
#include <vector>

const wchar_t* const AppSettings::kKeyPath = L"Software\\Tavlo\\Tavlo Broadcast";
const char* const AppSettings::kDefaultHost = "broadcast.tavlo.example";

namespace
{

// For example, address("https", "/logout.php") joins the scheme, "://", the default host and the
// path.
std::string address(const char* scheme, const char* path)
{
    return std::string(scheme) + "://" + AppSettings::kDefaultHost + path;
}

// registryText decides which value types count as text. Any other type gives nullopt, so the
// caller's field keeps its value.
std::optional<std::string> stringFromData(DWORD type, const std::vector<BYTE>& data)
{
    if (auto text = registryText(type, data))
        return narrowToSystemCodePage(*text);
    return std::nullopt;
}

bool readValue(const wchar_t* name, DWORD& type, std::vector<BYTE>& data)
{
    // The key is opened again for each read; a missing key reads like a missing value.
    const RegistryKey key = RegistryKey::open(HKEY_CURRENT_USER, AppSettings::kKeyPath, KEY_READ);
    return key && key.readAny(name, type, data);
}

void loadString(const wchar_t* name, std::string& field)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!readValue(name, type, data))
        return;
    if (auto text = stringFromData(type, data))
        field = std::move(*text);
}

void loadDword(const wchar_t* name, DWORD& field)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!readValue(name, type, data))
        return;
    // Only a REG_DWORD of exactly four bytes is taken; any other type or size leaves the default.
    if (type != REG_DWORD || data.size() != sizeof(DWORD))
        return;
    std::memcpy(&field, data.data(), sizeof(DWORD));
}

// False when a protected value is stored that cannot be unprotected here.
bool loadPassword(const wchar_t* name, std::string& field)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!readValue(name, type, data))
        return true;
    // A REG_BINARY value is a protected blob. When unprotecting fails, only an empty blob counts
    // as readable, so a non-empty blob from another machine returns false and the field keeps its
    // default.
    if (type == REG_BINARY) {
        auto text = unprotectForCurrentUser(data);
        if (!text)
            return data.empty();
        field = std::move(*text);
        return true;
    }
    // Any other type is read as the plain text stored by an earlier installation.
    if (auto text = stringFromData(type, data))
        field = std::move(*text);
    return true;
}

void saveRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    // create opens the key, or makes it when it is missing. When that fails, only this one value
    // is skipped.
    const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, AppSettings::kKeyPath, KEY_WRITE);
    if (key)
        key.write(name, type, data, size);
}

void saveString(const wchar_t* name, const std::string& field)
{
    const std::wstring text = widenFromSystemCodePage(field);
    // The REG_SZ size includes the terminating null, hence text.size() + 1 wide characters.
    saveRaw(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void saveDword(const wchar_t* name, DWORD field)
{
    saveRaw(name, REG_DWORD, &field, sizeof(field));
}

void savePassword(const wchar_t* name, const std::string& field)
{
    // Never written as plain text: when protection fails the stored value
    // stays as it was.
    if (auto blob = protectForCurrentUser(field))
        saveRaw(name, REG_BINARY, blob->data(), static_cast<DWORD>(blob->size()));
}

} // namespace

// The updater starts only installers it fetched over HTTPS from a description
// it fetched over HTTPS, so the update description's default address is one.
AppSettings::AppSettings()
    : CompanyName("Tavlo"), AppName("Tavlo Broadcast"), UpdateUrl(address("https", "/broadcast/update/update.xml")),
      PromoUrl(address("http", "/broadcast-ad.html")), LoginUrl(address("https", "/login_2.php")),
      LogoutUrl(address("https", "/logout.php")), LoginCheckScript(address("http", "/login_check_2.php")),
      RecoverPassUrl(address("http", "/recoverpass.php")), SignupUrl(address("http", "/signup.php")),
      ProfileUrl(address("http", "/my_profile.php")), AppGuardMutexName("{C9898268-8A79-47c7-B6AE-95CD26C7C375}"),
      RememberPassword(0), IsCuriousInConfirmations(0)
{
}

bool AppSettings::load()
{
    loadDword(L"RememberPassword", RememberPassword);
    loadString(L"Username", Username);
    m_storedPasswordUnreadable = !loadPassword(L"Password", Password);
    loadString(L"CompanyName", CompanyName);
    loadString(L"AppName", AppName);
    loadString(L"UpdateUrl", UpdateUrl);
    loadString(L"PromoUrl", PromoUrl);
    loadString(L"LoginUrl", LoginUrl);
    loadString(L"LogoutUrl", LogoutUrl);
    loadString(L"LoginCheckScript", LoginCheckScript);
    loadString(L"RecoverPassUrl", RecoverPassUrl);
    loadString(L"SignupUrl", SignupUrl);
    loadString(L"ProfileUrl", ProfileUrl);
    loadString(L"AppGuardMutexName", AppGuardMutexName);
    loadDword(L"IsCuriousInConfirmations", IsCuriousInConfirmations);
    return true;
}

bool AppSettings::save() const
{
    saveDword(L"RememberPassword", RememberPassword);
    saveString(L"Username", Username);
    // A stored password this machine cannot read is not overwritten by the
    // empty value it loaded as.
    if (!(m_storedPasswordUnreadable && Password.empty() && RememberPassword != 0))
        savePassword(L"Password", Password);
    saveString(L"CompanyName", CompanyName);
    saveString(L"AppName", AppName);
    saveString(L"UpdateUrl", UpdateUrl);
    saveString(L"PromoUrl", PromoUrl);
    saveString(L"LoginUrl", LoginUrl);
    saveString(L"LogoutUrl", LogoutUrl);
    saveString(L"LoginCheckScript", LoginCheckScript);
    saveString(L"RecoverPassUrl", RecoverPassUrl);
    saveString(L"SignupUrl", SignupUrl);
    saveString(L"ProfileUrl", ProfileUrl);
    saveString(L"AppGuardMutexName", AppGuardMutexName);
    saveDword(L"IsCuriousInConfirmations", IsCuriousInConfirmations);
    return true;
}
