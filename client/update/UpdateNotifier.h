#pragma once

#include <windows.h>

#include <string>

// How the update thread reports to the user interface. Every operation is
// called on the update thread, except abandonQuestions, which the thread
// that stops the updater calls.
class UpdateNotifier
{
  public:
    virtual ~UpdateNotifier() = default;

    virtual void onDownloadProgress(DWORD done, DWORD total) = 0;
    virtual void onDownloadStarted() = 0;
    virtual void onDownloadFinished() = 0;
    // Asks the user whether to install the published version: true to update.
    virtual bool askForUpdate(const std::string& version, const std::string& productName) = 0;
    virtual void launchInstaller(const std::string& path) = 0;
    virtual void onUpdateFailed(const std::string& text) = 0;

    // A run of the update thread begins: questions wait for the user again.
    virtual void acceptQuestions() = 0;
    // The updater is stopping: a pending question and every later one of
    // this run answers No at once, without waiting for the user interface
    // thread.
    virtual void abandonQuestions() = 0;
    // Whether the user cancelled the download that onDownloadStarted began.
    virtual bool isDownloadCancelled() = 0;
};
