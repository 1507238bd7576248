// Recording from the client's main window, end to end: the client as built
// against the reference web service, with the device registered and an audio
// input from the test run's own audio server, driven from this process.
#include "ClientRegistry.h"
#include "RecordingWindowDriver.h"
#include "client/recording/DeviceEnumeration.h"
#include "client/recording/RecordingProfiles.h"
#include "client/resource.h"
#include "device/CaptureConfiguration.h"
#include "device/ResolutionTable.h"
#include "tests/client/recording/MediaProbe.h"
#include "common/DeviceContract.h"
#include "common/UniqueHandle.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestWindow.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace
{

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class ComApartment
{
  public:
    ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComApartment() { CoUninitialize(); }
};

// The file's first stream of that type ("video", "audio"), or null.
const ProbedStream* FindStream(const std::vector<ProbedStream>& streams, const char* type)
{
    const auto found = std::find_if(streams.begin(), streams.end(), [type](auto& s) { return s.type == type; });
    return found == streams.end() ? nullptr : &*found;
}

bool Recording(HWND main)
{
    return SendDlgItemMessageW(main, IDC_RECORD, BM_GETCHECK, 0, 0) == BST_CHECKED &&
           !IsWindowEnabled(GetDlgItem(main, IDC_SIGN_OUT));
}

bool Idle(HWND main)
{
    return SendDlgItemMessageW(main, IDC_RECORD, BM_GETCHECK, 0, 0) == BST_UNCHECKED &&
           IsWindowEnabled(GetDlgItem(main, IDC_SIGN_OUT)) &&
           !IsWindowVisible(GetDlgItem(main, IDC_RECORDING_INDICATOR));
}

// Chooses the first profile of the list and presses OK; the recording runs.
bool StartRecording(HWND main, HWND dialog)
{
    SendDlgItemMessageW(dialog, IDC_PROFILE_LIST, CB_SETCURSEL, 0, 0);
    Answer(dialog, IDOK);
    return WaitUntilClosed(dialog) && waitUntil([main] { return Recording(main); });
}

// Presses Record while recording and answers the offer to play the file.
bool FinishRecording(HWND main)
{
    Click(main, IDC_RECORD);
    HWND box = WaitForOwnedDialog(main);
    if (box == nullptr || MessageBoxText(box) != L"Do you want to play the recorded file?")
        return false;
    Answer(box, IDNO);
    return WaitUntilClosed(box) && waitUntil([main] { return Idle(main); });
}

TEST_F(RecordingWindowTest, RecordsTheDeviceAndTheAudioInputIntoTheRecordingDirectory)
{
    const ComApartment com;
    HWND main = startSignedIn();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Idle(main));
    // Broadcasting, so that the device delivers the screen: a window of one
    // colour that covers it.
    Click(main, IDC_SWITCH);
    ASSERT_TRUE(
        waitUntil([] { return UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, BroadcastMutexName)).get() != nullptr; }));
    constexpr COLORREF kScreenColour = RGB(0x20, 0x90, 0xD0);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    TestWindow cover(screen, [](HDC dc, int width, int height) {
        const RECT all = {0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(kScreenColour);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    });

    HWND dialog = openRecordDialog(main);
    ASSERT_NE(dialog, nullptr);
    wchar_t title[128] = {};
    GetWindowTextW(dialog, title, 128);
    EXPECT_STREQ(title, L"Tavlo Brodacast - select video recording parameters");

    // Profiles sorted by name, each keeping its place in the profile list;
    // none chosen yet.
    std::vector<RecordingProfile> profiles;
    listRecordingProfiles(profiles);
    ASSERT_FALSE(profiles.empty());
    const ListContent shownProfiles = ReadList(dialog, IDC_PROFILE_LIST);
    ASSERT_EQ(shownProfiles.texts.size(), profiles.size());
    EXPECT_TRUE(std::is_sorted(shownProfiles.texts.begin(), shownProfiles.texts.end()));
    for (size_t row = 0; row < shownProfiles.texts.size(); ++row) {
        const LRESULT index = shownProfiles.data[row];
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<size_t>(index), profiles.size());
        EXPECT_EQ(shownProfiles.texts[row], Widen(profiles[static_cast<size_t>(index)].name));
    }
    EXPECT_EQ(shownProfiles.selected, CB_ERR);

    // The first audio input in the system's order is chosen.
    std::vector<AudioDevice> inputs;
    ASSERT_TRUE(listAudioDevices(inputs));
    ASSERT_FALSE(inputs.empty()) << "the test run provides an audio input";
    const ListContent shownInputs = ReadList(dialog, IDC_AUDIO_LIST);
    ASSERT_EQ(shownInputs.texts.size(), inputs.size());
    ASSERT_GE(shownInputs.selected, 0);
    EXPECT_EQ(shownInputs.data[static_cast<size_t>(shownInputs.selected)], 0);
    EXPECT_EQ(shownInputs.texts[static_cast<size_t>(shownInputs.selected)], Widen(inputs[0].name));

    SYSTEMTIME before = {};
    GetLocalTime(&before);
    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(StartRecording(main, dialog));
    const ULONGLONG recordingSeen = GetTickCount64();
    // Where the dialog was, the cover paints itself again.
    cover.repaint();

    // Size and time in the label; the indicator blinks.
    EXPECT_TRUE(waitUntil([main] { return controlText(main, IDC_RECORDING_INFO).find(L" |") != std::wstring::npos; }));
    HWND indicator = GetDlgItem(main, IDC_RECORDING_INDICATOR);
    EXPECT_TRUE(waitUntil([indicator] { return IsWindowVisible(indicator) != FALSE; }));
    EXPECT_TRUE(waitUntil([indicator] { return IsWindowVisible(indicator) == FALSE; }));
    Sleep(2000);
    // The recording ran at least from when the window showed it to the stop,
    // and at most from the press of OK to the window's return to idle.
    const ULONGLONG surelyRecordedMs = GetTickCount64() - recordingSeen;
    ASSERT_TRUE(FinishRecording(main));
    const ULONGLONG recordedMs = GetTickCount64() - started;
    EXPECT_NE(controlText(main, IDC_RECORDING_INFO).find(L" |"), std::wstring::npos) << "the label keeps its text";

    // One file, named after the local time when it started.
    const std::vector<std::wstring> files = recordings();
    ASSERT_EQ(files.size(), 1u);
    const std::wstring name = files[0].substr(files[0].find_last_of(L'\\') + 1);
    std::wsmatch stamp;
    ASSERT_TRUE(std::regex_match(name, stamp,
                                 std::wregex(LR"(Tavlo_capture_(\d{4})-(\d{2})-(\d{2}) (\d{2})_(\d{2})_(\d{2})\.avi)")))
        << Narrow(name);
    EXPECT_EQ(std::stoi(stamp[1].str()), before.wYear);
    EXPECT_EQ(std::stoi(stamp[2].str()), before.wMonth);

    std::string diagnostics;
    const auto streams = ProbeMediaFile(files[0], &diagnostics);
    ASSERT_TRUE(streams) << diagnostics;
    const VideoResolution size = BuildResolutionTable()[kResolutionRow];
    const ProbedStream* video = FindStream(*streams, "video");
    const ProbedStream* audio = FindStream(*streams, "audio");
    ASSERT_NE(video, nullptr) << diagnostics;
    ASSERT_NE(audio, nullptr) << diagnostics;
    EXPECT_EQ(video->codec, "mjpeg");
    EXPECT_EQ(video->width, static_cast<int>(size.width));
    EXPECT_EQ(video->height, static_cast<int>(size.height));
    // The video lasts as long as the recording, holds nearly every frame its
    // rate promises, and the audio ends with it.
    EXPECT_GE(video->duration, surelyRecordedMs / 1000.0 - 1.0) << diagnostics;
    EXPECT_LE(video->duration, recordedMs / 1000.0 + 1.0) << diagnostics;
    // Capturing the screen (the X server's copies) on a machine that CI keeps
    // busy may miss a frame time now and then; the empty chunks keep the
    // timeline. A stalled or dropping recording has far fewer frames. (The
    // graph test holds the fixed picture's frames to 95 %.)
    EXPECT_GE(static_cast<double>(video->frames), 0.75 * video->duration * kFramesPerSecond)
        << video->frames << " frames in " << video->duration << " s";
    EXPECT_EQ(audio->codec.rfind("pcm_", 0), 0u) << audio->codec;
    EXPECT_GT(audio->frames, 0);
    EXPECT_NEAR(audio->end, video->duration, 0.2) << diagnostics;

    // A frame from the middle shows the screen: the covering colour nearly
    // everywhere (the cursor, the client's sign-in balloon and the picture's
    // compression aside).
    const auto frame = DecodeVideoFrameAt(files[0], video->duration / 2, video->width, video->height, &diagnostics);
    ASSERT_TRUE(frame) << diagnostics;
    size_t matching = 0;
    for (size_t at = 0; at + 2 < frame->size(); at += 3)
        if (std::abs((*frame)[at] - GetRValue(kScreenColour)) < 24 &&
            std::abs((*frame)[at + 1] - GetGValue(kScreenColour)) < 24 &&
            std::abs((*frame)[at + 2] - GetBValue(kScreenColour)) < 24)
            ++matching;
    EXPECT_GT(matching, frame->size() / 3 * 8 / 10) << matching << " of " << frame->size() / 3 << " pixels";
}

TEST_F(RecordingWindowTest, ConfirmationsCancelAndAMissingProfileStartOrStopNothing)
{
    ClientRegistry::writeDword(L"IsCuriousInConfirmations", 1);
    HWND main = startSignedIn();
    ASSERT_NE(main, nullptr);

    // OK without a profile: told, the dialog stays; Cancel: nothing at all.
    HWND dialog = openRecordDialog(main);
    ASSERT_NE(dialog, nullptr);
    Answer(dialog, IDOK);
    HWND box = WaitForOwnedDialog(dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"You must select a profile!");
    Answer(box, IDOK);
    ASSERT_TRUE(WaitUntilClosed(box));
    EXPECT_TRUE(IsWindowVisible(dialog));
    Answer(dialog, IDCANCEL);
    ASSERT_TRUE(WaitUntilClosed(dialog));
    Sleep(1000);
    EXPECT_EQ(OwnedDialogNow(main), nullptr) << "no message after Cancel";
    EXPECT_TRUE(Idle(main));
    EXPECT_TRUE(recordings().empty());

    // Asked before finishing: No keeps recording.
    dialog = openRecordDialog(main);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(StartRecording(main, dialog));
    Click(main, IDC_RECORD);
    box = WaitForOwnedDialog(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"Do you want to finish recording the file?");
    Answer(box, IDNO);
    ASSERT_TRUE(WaitUntilClosed(box));
    EXPECT_TRUE(Recording(main));
    const std::vector<std::wstring> files = recordings();
    ASSERT_EQ(files.size(), 1u);
    WIN32_FILE_ATTRIBUTE_DATA first = {}, later = {};
    GetFileAttributesExW(files[0].c_str(), GetFileExInfoStandard, &first);
    EXPECT_TRUE(waitUntil([&] {
        GetFileAttributesExW(files[0].c_str(), GetFileExInfoStandard, &later);
        return later.nFileSizeLow != first.nFileSizeLow;
    })) << "the file still grows";

    // Yes finishes it.
    Click(main, IDC_RECORD);
    box = WaitForOwnedDialog(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"Do you want to finish recording the file?");
    Answer(box, IDYES);
    ASSERT_TRUE(WaitUntilClosed(box));
    box = WaitForOwnedDialog(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"Do you want to play the recorded file?");
    Answer(box, IDNO);
    EXPECT_TRUE(waitUntil([main] { return Idle(main); }));
}

TEST_F(RecordingWindowTest, EndingTheSessionFinishesTheRecordingWithoutAQuestion)
{
    const ComApartment com;
    HWND main = startSignedIn();
    ASSERT_NE(main, nullptr);
    HWND dialog = openRecordDialog(main);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(StartRecording(main, dialog));
    // Long enough for the audio input, which takes a second or more to start
    // under Wine on a busy machine, to deliver.
    Sleep(4000);

    DWORD_PTR answer = FALSE;
    ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the client lets the session end";
    EXPECT_TRUE(Recording(main)) << "the question alone ends nothing";
    ASSERT_TRUE(SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer));
    // Finished by the time the message returns: the process may end then.
    EXPECT_TRUE(Idle(main));
    EXPECT_EQ(OwnedDialogNow(main), nullptr) << "nobody is there to answer a question";

    const std::vector<std::wstring> files = recordings();
    ASSERT_EQ(files.size(), 1u);
    std::string diagnostics;
    const auto streams = ProbeMediaFile(files[0], &diagnostics);
    ASSERT_TRUE(streams) << diagnostics;
    const ProbedStream* video = FindStream(*streams, "video");
    const ProbedStream* audio = FindStream(*streams, "audio");
    ASSERT_NE(video, nullptr) << diagnostics;
    ASSERT_NE(audio, nullptr) << diagnostics;
    EXPECT_GT(video->frames, 0);
    EXPECT_GT(audio->frames, 0);
}

TEST_F(RecordingWindowTest, AFileWhoseProgramWasKilledPlaysWhatWasWrittenUpToTheLastRefresh)
{
    const ComApartment com;
    HWND main = startSignedIn();
    ASSERT_NE(main, nullptr);
    HWND dialog = openRecordDialog(main);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(StartRecording(main, dialog));
    // Past the first refresh of the file's sizes and counts (every 5 s of
    // the recording), then the program dies without finishing anything.
    Sleep(8000);
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, m_client.id()));
    ASSERT_TRUE(process);
    ASSERT_TRUE(TerminateProcess(process.get(), 1));
    ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);

    const std::vector<std::wstring> files = recordings();
    ASSERT_EQ(files.size(), 1u);
    std::string diagnostics;
    const auto streams = ProbeMediaFile(files[0], &diagnostics);
    ASSERT_TRUE(streams) << diagnostics;
    const ProbedStream* video = FindStream(*streams, "video");
    const ProbedStream* audio = FindStream(*streams, "audio");
    ASSERT_NE(video, nullptr) << diagnostics;
    ASSERT_NE(audio, nullptr) << diagnostics;
    // The headers tell at least the first five seconds, and they play.
    EXPECT_GE(video->duration, 4.5) << diagnostics;
    EXPECT_GE(static_cast<double>(video->frames), 0.75 * 4.5 * kFramesPerSecond) << diagnostics;
    EXPECT_GT(audio->frames, 0) << diagnostics;
}

TEST_F(RecordingWindowTest, AFailedStartIsReportedAndLeavesTheWindowIdle)
{
    HWND main = startSignedIn();
    ASSERT_NE(main, nullptr);
    // The folder goes away while the client runs: nothing can be written there.
    ASSERT_TRUE(RemoveDirectoryW(recordingDirectory().c_str()));

    HWND dialog = openRecordDialog(main);
    ASSERT_NE(dialog, nullptr);
    SendDlgItemMessageW(dialog, IDC_PROFILE_LIST, CB_SETCURSEL, 0, 0);
    Answer(dialog, IDOK);
    ASSERT_TRUE(WaitUntilClosed(dialog));
    HWND box = WaitForOwnedDialog(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), L"Recording video failed!");
    Answer(box, IDOK);
    ASSERT_TRUE(WaitUntilClosed(box));
    EXPECT_TRUE(Idle(main));
    EXPECT_TRUE(controlText(main, IDC_RECORDING_INFO).empty());
    EXPECT_EQ(OwnedDialogNow(main), nullptr);
}

} // namespace
