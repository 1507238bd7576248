#pragma once

#include <windows.h>

#include <wmsdkidl.h>
#include <wrl/client.h>

#include <string>
#include <vector>

// A Windows Media profile a recording can use.
struct RecordingProfile {
    std::string name; // system code page
    Microsoft::WRL::ComPtr<IWMProfile> profile;
};

// The system profiles with both a video and an audio stream, then the
// profiles of the files "profiles/*.prx"; the result of the second step.
// Where the platform has no Windows Media profile manager the list stays
// empty and the result is a failure.
HRESULT listRecordingProfiles(std::vector<RecordingProfile>& profiles);
// The system profiles (version 7.0) that have a video and an audio stream.
HRESULT listSystemProfiles(std::vector<RecordingProfile>& profiles);
// Every "*.prx" file of the directory (a path ending in a separator) that
// holds a valid profile, listed under the profile's own name; unreadable or
// invalid files are left out.
HRESULT loadProfileFiles(const std::wstring& directory, std::vector<RecordingProfile>& profiles);
