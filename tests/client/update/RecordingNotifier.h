/*
 * Fakes the update notifier for tests: the update thread calls the overrides, which append to
 * records, and the test reads copies through the getters. One mutex guards all records, and each
 * getter copies under it. The answer to askForUpdate is fixed at construction. Never blocks on a
 * manual-reset event that abandonQuestions sets and acceptQuestions clears.
 */
#pragma once

#include "client/update/UpdateNotifier.h"
#include "common/UniqueHandle.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A notifier that records what the update thread reports and answers its
// questions as told. Never: the question stays open until the updater
// abandons it, like a user who does not answer.
class RecordingNotifier : public UpdateNotifier
{
  public:
    enum class Answer { Yes, No, Never };

    explicit RecordingNotifier(Answer answer) : m_answer(answer) {}

    void onDownloadProgress(DWORD done, DWORD total) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.emplace_back(done, total);
    }
    void onDownloadStarted() override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_started;
    }
    void onDownloadFinished() override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_finished;
    }
    bool askForUpdate(const std::string& version, const std::string& productName) override
    {
        {
            // The lock ends before any wait, so getters and the other callbacks are not held up by
            // an unanswered question.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_questions.emplace_back(version, productName);
        }
        if (m_answer == Answer::Never) {
            // The event stays set until acceptQuestions, so while abandoned each further Never
            // question returns false at once.
            WaitForSingleObject(m_abandoned.get(), INFINITE);
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_abandonedQuestions;
            return false;
        }
        return m_answer == Answer::Yes;
    }
    void launchInstaller(const std::string& path) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_launched.push_back(path);
    }
    void onUpdateFailed(const std::string& text) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failures.push_back(text);
    }
    void acceptQuestions() override { ResetEvent(m_abandoned.get()); }
    void abandonQuestions() override { SetEvent(m_abandoned.get()); }
    bool isDownloadCancelled() override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // True only after cancelDownloads and at least one progress report, so a cancelled
        // download has always shown some progress.
        return m_cancelAfterProgress && !m_progress.empty();
    }

    // From now on, a download is cancelled once some of it arrived.
    void cancelDownloads()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelAfterProgress = true;
    }

    std::vector<std::pair<std::string, std::string>> questions() const { return locked(m_questions); }
    std::vector<std::pair<DWORD, DWORD>> progress() const { return locked(m_progress); }
    std::vector<std::string> launched() const { return locked(m_launched); }
    std::vector<std::string> failures() const { return locked(m_failures); }
    int started() const { return locked(m_started); }
    int finished() const { return locked(m_finished); }
    int abandonedQuestions() const { return locked(m_abandonedQuestions); }

  private:
    // Copies under the lock, so the caller gets a consistent snapshot while the update thread
    // keeps writing.
    template <typename T> T locked(const T& value) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return value;
    }

    const Answer m_answer;
    // Manual reset and initially not set, so a Never question waits until abandonQuestions.
    UniqueHandle m_abandoned{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_questions;
    std::vector<std::pair<DWORD, DWORD>> m_progress;
    std::vector<std::string> m_launched;
    std::vector<std::string> m_failures;
    int m_started = 0;
    int m_finished = 0;
    int m_abandonedQuestions = 0;
    bool m_cancelAfterProgress = false;
};
