#include "client/recording/RecordingProfiles.h"

#include "client/TextConversion.h"
#include "common/UniqueHandle.h"

#include <dshow.h>

#include <memory>

using Microsoft::WRL::ComPtr;

namespace
{

// The Windows Media runtime, loaded only where it is installed.
class ProfileRuntime
{
  public:
    ProfileRuntime() : m_module(LoadLibraryW(L"wmvcore.dll")) {}
    ProfileRuntime(const ProfileRuntime&) = delete;
    ProfileRuntime& operator=(const ProfileRuntime&) = delete;
    ~ProfileRuntime()
    {
        if (m_module)
            FreeLibrary(m_module);
    }

    // A profile manager at system profile version 7.0.
    HRESULT createManager(ComPtr<IWMProfileManager2>& manager) const
    {
        using Create = HRESULT(WINAPI*)(IWMProfileManager**);
        const auto create =
            m_module
                ? reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(m_module, "WMCreateProfileManager")))
                : nullptr;
        if (create == nullptr)
            return REGDB_E_CLASSNOTREG;
        ComPtr<IWMProfileManager> first;
        HRESULT hr = create(&first);
        if (FAILED(hr))
            return hr;
        if (!first)
            return E_NOINTERFACE;
        hr = first.As(&manager);
        if (FAILED(hr))
            return hr;
        WMT_VERSION version = WMT_VER_4_0;
        manager->GetSystemProfileVersion(&version);
        return manager->SetSystemProfileVersion(WMT_VER_7_0);
    }

  private:
    HMODULE m_module;
};

std::string profileName(IWMProfile* profile)
{
    DWORD length = 0;
    if (FAILED(profile->GetName(nullptr, &length)) || length == 0 || length > 4096)
        return {};
    std::wstring name(length, L'\0');
    if (FAILED(profile->GetName(name.data(), &length)))
        return {};
    name.resize(std::min<size_t>(length, name.size()));
    while (!name.empty() && name.back() == L'\0')
        name.pop_back();
    return narrowToSystemCodePage(name);
}

bool hasStreamsOfVideoAndAudio(IWMProfile* profile)
{
    DWORD count = 0;
    if (FAILED(profile->GetStreamCount(&count)))
        return false;
    bool video = false, audio = false;
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IWMStreamConfig> stream;
        GUID type = GUID_NULL;
        if (FAILED(profile->GetStream(i, &stream)) || !stream || FAILED(stream->GetStreamType(&type)))
            continue;
        video = video || type == MEDIATYPE_Video;
        audio = audio || type == MEDIATYPE_Audio;
    }
    return video && audio;
}

} // namespace

HRESULT listRecordingProfiles(std::vector<RecordingProfile>& profiles)
{
    listSystemProfiles(profiles);
    return loadProfileFiles(L"profiles/", profiles);
}

HRESULT listSystemProfiles(std::vector<RecordingProfile>& profiles)
{
    const ProfileRuntime runtime;
    ComPtr<IWMProfileManager2> manager;
    HRESULT hr = runtime.createManager(manager);
    if (FAILED(hr))
        return hr;
    DWORD count = 0;
    hr = manager->GetSystemProfileCount(&count);
    if (FAILED(hr))
        return hr;
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IWMProfile> profile;
        hr = manager->LoadSystemProfile(i, &profile);
        if (FAILED(hr) || !profile)
            continue;
        if (hasStreamsOfVideoAndAudio(profile.Get()))
            profiles.push_back({profileName(profile.Get()), profile});
    }
    return hr;
}

HRESULT loadProfileFiles(const std::wstring& directory, std::vector<RecordingProfile>& profiles)
{
    const ProfileRuntime runtime;
    ComPtr<IWMProfileManager2> manager;
    HRESULT hr = runtime.createManager(manager);
    if (FAILED(hr))
        return hr;
    WIN32_FIND_DATAW entry = {};
    const HANDLE search = FindFirstFileW((directory + L"*.prx").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    const std::unique_ptr<void, decltype(&FindClose)> searching(search, &FindClose);
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // Profiles are small XML texts; a huge file is not one.
        if (entry.nFileSizeHigh != 0 || entry.nFileSizeLow > 16 * 1024 * 1024)
            continue;
        const UniqueHandle file(CreateFileW((directory + entry.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            continue;
        // The file holds UTF-16 text; the terminating zero is added here.
        std::wstring text(entry.nFileSizeLow / sizeof(wchar_t) + 1, L'\0');
        DWORD read = 0;
        if (!ReadFile(file.get(), text.data(), entry.nFileSizeLow, &read, nullptr) || read != entry.nFileSizeLow)
            continue;
        ComPtr<IWMProfile> profile;
        hr = manager->LoadProfileByData(text.c_str(), &profile);
        if (FAILED(hr) || !profile)
            continue;
        profiles.push_back({profileName(profile.Get()), profile});
    } while (FindNextFileW(search, &entry));
    return hr;
}
