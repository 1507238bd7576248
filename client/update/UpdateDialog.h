#pragma once

#include "client/ui/Dialog.h"
#include "client/update/UpdateNotifier.h"
#include "common/GdiHandles.h"
#include "common/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// The update window: hidden except while an installer downloads, when it
// shows a progress bar, how much arrived at what rate, and a Cancel button.
// As the updater's notifier it turns the update thread's calls into messages
// to itself, so that the update thread never waits for the user interface
// thread except for the user's answer to a question, and stopping the
// updater ends that wait too.
class UpdateDialog : public Dialog, public UpdateNotifier
{
  public:
    static constexpr UINT WM_UPDATE_PROGRESS = 0x9000;
    static constexpr UINT WM_UPDATE_QUIT = 0x9001;
    static constexpr UINT WM_UPDATE_FAILED = 0x9002;
    // The question to the user, asked on the user interface thread.
    static constexpr UINT WM_UPDATE_ASK = 0x9003;
    // wParam 1: a download starts, show the window; 0: it ended, hide it.
    static constexpr UINT WM_UPDATE_WINDOW = 0x9004;

    static constexpr const char* kQuestionCaption = "Tavlo Broadcast";

    UpdateDialog();
    ~UpdateDialog() override;

    // UpdateNotifier
    void onDownloadProgress(DWORD done, DWORD total) override;
    void onDownloadStarted() override;
    void onDownloadFinished() override;
    bool askForUpdate(const std::string& version, const std::string& productName) override;
    void launchInstaller(const std::string& path) override;
    void onUpdateFailed(const std::string& text) override;
    void acceptQuestions() override;
    void abandonQuestions() override;
    bool isDownloadCancelled() override;

    // The text of the last failure the updater reported.
    std::string failureText() const;

  private:
    struct Question {
        std::string text;
        UniqueHandle answered;
        std::atomic<bool> yes{false};
        bool asked = false;
    };

    void onInitDialog();
    void onProgress(DWORD done, DWORD total);
    void onAsk();
    void onWindow(bool show);
    void cancelDownload();
    // Posts to the window while it exists; the update thread may outlive it.
    bool post(UINT message, WPARAM wParam, LPARAM lParam) const;

    std::atomic<HWND> m_target{nullptr};
    HWND m_progress = nullptr;
    HWND m_text = nullptr;
    GdiObject<HBRUSH> m_whiteBrush;
    DWORD m_lastDisplayTime = 0;
    DWORD m_lastDisplayBytes = 0;

    mutable std::mutex m_mutex;
    std::string m_failureText;
    std::shared_ptr<Question> m_question;
    UniqueHandle m_abandoned;
    std::atomic<bool> m_cancelled{false};
};
