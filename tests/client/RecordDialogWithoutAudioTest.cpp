// The recording dialog on a machine without an audio input: the client as
// built against the reference web service, without the test run's audio server.
#include "RecordingWindowDriver.h"
#include "client/resource.h"

namespace
{

TEST_F(RecordingWindowTest, WithoutAnAudioInputTheDialogRefusesToRecord)
{
    HWND main = startSignedIn();
    ASSERT_NE(main, nullptr);
    HWND dialog = openRecordDialog(main);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(ReadList(dialog, IDC_AUDIO_LIST).texts.size(), 0u) << "this case needs a machine without an audio input";

    const struct {
        int button;
        const wchar_t* message;
    } cases[] = {{IDC_AUDIO_SETTINGS, L"No audio device is selected!"}, {IDOK, L"You must select audio device!"}};
    SendDlgItemMessageW(dialog, IDC_PROFILE_LIST, CB_SETCURSEL, 0, 0);
    for (const auto& c : cases) {
        Answer(dialog, c.button);
        HWND box = WaitForOwnedDialog(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageBoxText(box), c.message);
        Answer(box, IDOK);
        ASSERT_TRUE(WaitUntilClosed(box));
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog stays open";
    }
    Answer(dialog, IDCANCEL);
    ASSERT_TRUE(WaitUntilClosed(dialog));
    EXPECT_EQ(SendDlgItemMessageW(main, IDC_RECORD, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(recordings().empty());
}

} // namespace
