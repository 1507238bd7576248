/*
 * Gathers the profiles a recording can use. Where the platform's writer and profile runtime exist,
 * these are Windows Media profiles from the system and from .prx files; otherwise they are two
 * fixed AVI profiles that differ in picture quality. The Windows Media runtime is loaded at run
 * time and its profile manager factory is looked up by name, so the program still starts where
 * that runtime is absent. System profiles are kept only when they carry both video and audio
 * streams, and each profile's display name is read from the profile itself.
 */
#include "client/recording/RecordingProfiles.h"

#include "client/TextConversion.h"
#include "common/UniqueHandle.h"

#include <dshow.h>

#include <memory>

using Microsoft::WRL::ComPtr;

namespace
{

// The Windows Media runtime, loaded where it is installed and kept for the
// process: the profiles handed out run its code.
HMODULE profileRuntime()
{
    // The library is loaded at most once and never freed; a null handle from the first call stays
    // null for the process.
    static const HMODULE module = LoadLibraryW(L"wmvcore.dll");
    return module;
}

std::string profileName(IWMProfile* profile)
{
    DWORD length = 0;
    // The first call asks only for the length. Names that are empty or longer than 4096 are
    // treated as unnamed.
    if (FAILED(profile->GetName(nullptr, &length)) || length == 0 || length > 4096)
        return {};
    std::wstring name(length, L'\0');
    if (FAILED(profile->GetName(name.data(), &length)))
        return {};
    name.resize(std::min<size_t>(length, name.size()));
    // Trailing zeros, such as a terminator counted in the length, are stripped before conversion.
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
        // A stream that cannot be read or typed is skipped rather than failing the whole profile.
        if (FAILED(profile->GetStream(i, &stream)) || !stream || FAILED(stream->GetStreamType(&type)))
            continue;
        video = video || type == MEDIATYPE_Video;
        audio = audio || type == MEDIATYPE_Audio;
    }
    return video && audio;
}

} // namespace

HRESULT createProfileManager(ComPtr<IWMProfileManager2>& manager)
{
    using Create = HRESULT(WINAPI*)(IWMProfileManager**);
    const HMODULE module = profileRuntime();
    const auto create =
        module ? reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(module, "WMCreateProfileManager")))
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

const char* recordingExtension(const RecordingProfile& profile)
{
    return profile.container == RecordingContainer::Avi ? ".avi" : ".wmv";
}

bool windowsMediaRecordingAvailable()
{
    ComPtr<IBaseFilter> writer;
    // Creating the writer filter shows that it is registered; it is released again on return.
    if (FAILED(CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&writer))))
        return false;
    ComPtr<IWMProfileManager2> manager;
    return SUCCEEDED(createProfileManager(manager));
}

void listAviProfiles(std::vector<RecordingProfile>& profiles)
{
    profiles.push_back({"AVI - Motion JPEG video, best quality, PCM audio", nullptr, RecordingContainer::Avi, 0.95f});
    profiles.push_back(
        {"AVI - Motion JPEG video, standard quality, PCM audio", nullptr, RecordingContainer::Avi, 0.75f});
}

std::wstring profilesDirectory()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A full buffer means the path may have been cut short, so the buffer is doubled and the
        // call repeated. For example, a 300-character path in 260 characters returns 260, and the
        // call is retried with 520.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return L"profiles\\";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t separator = path.find_last_of(L"\\/");
    // Everything after the last separator (the program's file name) is dropped; with no separator
    // the result is just "profiles\".
    path.resize(separator == std::wstring::npos ? 0 : separator + 1);
    return path + L"profiles\\";
}

HRESULT listRecordingProfiles(std::vector<RecordingProfile>& profiles)
{
    // Without Windows Media components (some editions of the system) the
    // recording goes into an AVI file instead.
    if (!windowsMediaRecordingAvailable()) {
        listAviProfiles(profiles);
        return S_OK;
    }
    listSystemProfiles(profiles);
    return loadProfileFiles(profilesDirectory(), profiles);
}

HRESULT listSystemProfiles(std::vector<RecordingProfile>& profiles)
{
    ComPtr<IWMProfileManager2> manager;
    HRESULT hr = createProfileManager(manager);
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
    // The result is that of the last LoadSystemProfile call, or of the count when there are no
    // profiles.
    return hr;
}

HRESULT loadProfileFiles(const std::wstring& directory, std::vector<RecordingProfile>& profiles)
{
    ComPtr<IWMProfileManager2> manager;
    HRESULT hr = createProfileManager(manager);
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
        // The buffer has room for every byte read plus a zero. For example, an 8-byte file gets 4
        // + 1 characters, the last of which stays zero.
        if (!ReadFile(file.get(), text.data(), entry.nFileSizeLow, &read, nullptr) || read != entry.nFileSizeLow)
            continue;
        // A byte-order mark in front of the text is not part of the profile.
        const wchar_t* data = text.c_str();
        if (*data == 0xFEFF)
            ++data;
        ComPtr<IWMProfile> profile;
        // A file that is not a valid profile only sets hr and is skipped, so the function's result
        // is that of the last file tried.
        hr = manager->LoadProfileByData(data, &profile);
        if (FAILED(hr) || !profile)
            continue;
        profiles.push_back({profileName(profile.Get()), profile});
    } while (FindNextFileW(search, &entry));
    return hr;
}
