#pragma once

#include <windows.h>

#include <wmsdkidl.h>
#include <wrl/client.h>

#include <string>
#include <vector>

// What a recording writes: a Windows Media file through the platform's
// Windows Media writer, or, where the platform has none, an AVI file of
// Motion JPEG video and PCM audio.
enum class RecordingContainer { WindowsMedia, Avi };

// A profile a recording can use.
struct RecordingProfile {
    std::string name; // system code page
    Microsoft::WRL::ComPtr<IWMProfile> profile;
    RecordingContainer container = RecordingContainer::WindowsMedia;
    // JPEG quality (0 to 1) of an AVI profile's pictures.
    float pictureQuality = 0.0f;
};

// The file name extension of a profile's recordings, with its point.
const char* recordingExtension(const RecordingProfile& profile);

// A Windows Media profile manager at system profile version 7.0, or a
// failure where the platform's Windows Media runtime is missing.
HRESULT createProfileManager(Microsoft::WRL::ComPtr<IWMProfileManager2>& manager);

// Where the Windows Media writer and the profile manager can be created:
// the system profiles with both a video and an audio stream, then the
// profiles of the files "profiles/*.prx" next to the program; the result of
// the second step. Elsewhere: the AVI profiles, and S_OK.
HRESULT listRecordingProfiles(std::vector<RecordingProfile>& profiles);
// The system profiles (version 7.0) that have a video and an audio stream.
HRESULT listSystemProfiles(std::vector<RecordingProfile>& profiles);
// Every "*.prx" file of the directory (a path ending in a separator) that
// holds a valid profile, listed under the profile's own name; unreadable or
// invalid files are left out.
HRESULT loadProfileFiles(const std::wstring& directory, std::vector<RecordingProfile>& profiles);
// The AVI profiles: Motion JPEG video at two qualities, PCM audio.
void listAviProfiles(std::vector<RecordingProfile>& profiles);
// Whether the platform can record Windows Media files: its writer filter and
// its profile manager can both be created.
bool windowsMediaRecordingAvailable();
// The folder "profiles\" next to the program, with the separator.
std::wstring profilesDirectory();
