#pragma once

#include "client/recording/DeviceEnumeration.h"
#include "client/recording/RecordingProfiles.h"
#include "client/ui/Dialog.h"
#include "common/GdiHandles.h"

#include <windows.h>

#include <vector>

// Asks for the profile and the audio input of a recording. The profiles are
// listed sorted by name, each keeping its place in the given list as item
// data; the audio inputs likewise, the first one the system lists selected.
class RecordDialog : public Dialog
{
  public:
    explicit RecordDialog(std::vector<RecordingProfile> profiles);
    ~RecordDialog() override;

    // After OK: the chosen profile, or null when none was chosen.
    const RecordingProfile* selectedProfile() const;
    // After OK: the chosen audio input's moniker (no reference added), or
    // null when none was chosen.
    IMoniker* selectedAudioDevice() const;

  private:
    void onInitDialog();
    void onAudioSelectionChange();
    void onAudioSettings();
    void onOk();
    int selectedItemData(int list) const;
    void warn(const char* text);

    std::vector<RecordingProfile> m_profiles;
    std::vector<AudioDevice> m_audioDevices;
    int m_profileIndex = -1;
    int m_audioIndex = -1;
    GdiObject<HBRUSH> m_brush;
    HICON m_settingsIcon = nullptr;
};
