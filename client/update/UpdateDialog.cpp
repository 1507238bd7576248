/*
 * Implements the update window: each notifier call from the update thread posts a private message
 * to the dialog's own window, and the handlers registered in the constructor act on it on the user
 * interface thread. m_target holds the window only from WM_INITDIALOG until WM_DESTROY, so a post
 * made outside that span returns false and addresses no window. askForUpdate is the one call that
 * blocks: it publishes a Question under the mutex, posts WM_UPDATE_ASK and waits for either the
 * question's answered event or m_abandoned, and onAsk shows the box and sets answered. Cancel only
 * sets a flag, which the download loop polls through isDownloadCancelled.
 */
#include "client/update/UpdateDialog.h"

#include "client/resource.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace
{

// Formats a byte count the way the shell does, as a short number with a unit such as kilobytes.
std::string byteSize(DWORD bytes)
{
    char text[260] = {};
    StrFormatByteSize64A(bytes, text, sizeof(text));
    return text;
}

} // namespace

// m_abandoned is a manual-reset event created unsignalled, so questions wait for the user until
// abandonQuestions sets it.
UpdateDialog::UpdateDialog()
    : Dialog(IDD_UPDATE), m_whiteBrush(CreateSolidBrush(RGB(255, 255, 255))),
      m_abandoned(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    auto& map = messages();
    map.onMessage(WM_INITDIALOG, [this](const WindowMessage&) {
        onInitDialog();
        return TRUE;
    });
    // Returning the brush for WM_CTLCOLORDLG and WM_CTLCOLORSTATIC paints the dialog and its
    // static controls white; m_whiteBrush keeps ownership of it.
    const auto white = [this](const WindowMessage&) { return reinterpret_cast<LRESULT>(m_whiteBrush.get()); };
    // With m_target cleared, posts the update thread makes later return false.
    map.onMessage(WM_DESTROY, [this](const WindowMessage&) {
        m_target = nullptr;
        return 0;
    });
    map.onMessage(WM_CTLCOLORDLG, white);
    map.onMessage(WM_CTLCOLORSTATIC, white);
    map.onMessage(WM_UPDATE_PROGRESS, [this](const WindowMessage& message) {
        onProgress(static_cast<DWORD>(message.wParam), static_cast<DWORD>(message.lParam));
        return 0;
    });
    map.onMessage(WM_UPDATE_QUIT, [](const WindowMessage&) {
        PostQuitMessage(0);
        return 0;
    });
    map.onMessage(WM_UPDATE_FAILED, [](const WindowMessage&) { return 0; });
    map.onMessage(WM_UPDATE_ASK, [this](const WindowMessage&) {
        onAsk();
        return 0;
    });
    map.onMessage(WM_UPDATE_WINDOW, [this](const WindowMessage& message) {
        onWindow(message.wParam != 0);
        return 0;
    });
    // The close box and Cancel both give up the download.
    map.onMessage(WM_CLOSE, [this](const WindowMessage&) {
        cancelDownload();
        return 0;
    });
    map.onCommand(IDCANCEL, [this](const WindowMessage&) { cancelDownload(); });
}

UpdateDialog::~UpdateDialog()
{
    abandonQuestions();
}

// m_target is set last, so the update thread can only post once the control handles are in place.
void UpdateDialog::onInitDialog()
{
    m_progress = item(IDC_UPDATE_PROGRESS);
    m_text = item(IDC_UPDATE_TEXT);
    m_target = window();
}

// Reads the atomic handle once, so the null check and the post use the same value; PostMessageW
// never waits for the user interface thread.
bool UpdateDialog::post(UINT message, WPARAM wParam, LPARAM lParam) const
{
    HWND target = m_target;
    return target && PostMessageW(target, message, wParam, lParam);
}

void UpdateDialog::onProgress(DWORD done, DWORD total)
{
    // 64-bit arithmetic keeps done * 100 from overflowing; for example, done 5,000,000 of total
    // 20,000,000 gives 25. A zero total shows 100.
    const unsigned long long percent = total == 0 ? 100 : static_cast<unsigned long long>(done) * 100 / total;
    const DWORD now = timeGetTime();
    // Unsigned subtraction stays correct when timeGetTime wraps; raising zero to one avoids
    // dividing by zero below.
    DWORD elapsed = now - m_lastDisplayTime;
    if (elapsed == 0)
        elapsed = 1;
    // Bytes per second since the last display; for example, 2,000,000 more bytes over 1,600 ms
    // gives 1,250,000.
    const unsigned long long rate = static_cast<unsigned long long>(done - m_lastDisplayBytes) * 1000 / elapsed;
    // The display changes at most once a second.
    if (elapsed < 1000)
        return;
    // Time and bytes only advance when the display changes, so the rate averages over the whole
    // span since the previous display.
    m_lastDisplayTime = now;
    m_lastDisplayBytes = done;
    SendMessageW(m_progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(m_progress, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    char rateText[260] = {};
    StrFormatByteSize64A(static_cast<LONGLONG>(rate), rateText, sizeof(rateText));
    const std::string text = "Downloaded " + byteSize(done) + " from " + byteSize(total) + " (" +
                             std::to_string(percent) + "%); " + rateText + "/s";
    SetWindowTextA(m_text, text.c_str());
}

// Showing resets the counters, bar and text, so a new download does not start with the previous
// one's figures; the zero display time lets its first report show at once.
void UpdateDialog::onWindow(bool show)
{
    if (show) {
        m_lastDisplayTime = 0;
        m_lastDisplayBytes = 0;
        SendMessageW(m_progress, PBM_SETPOS, 0, 0);
        SetWindowTextA(m_text, "");
    }
    ShowWindow(window(), show ? SW_SHOW : SW_HIDE);
}

// The download ends only at the update thread's next check between reads; the window hides at
// once.
void UpdateDialog::cancelDownload()
{
    m_cancelled = true;
    ShowWindow(window(), SW_HIDE);
}

void UpdateDialog::onDownloadProgress(DWORD done, DWORD total)
{
    post(WM_UPDATE_PROGRESS, done, total);
}

// Clearing the flag before the window shows keeps an earlier download's cancel from ending this
// one.
void UpdateDialog::onDownloadStarted()
{
    m_cancelled = false;
    post(WM_UPDATE_WINDOW, 1, 0);
}

void UpdateDialog::onDownloadFinished()
{
    post(WM_UPDATE_WINDOW, 0, 0);
}

bool UpdateDialog::isDownloadCancelled()
{
    return m_cancelled;
}

// Runs on the update thread. Returns false when an event is missing, when the post fails because
// the window is gone (result stays WAIT_FAILED), when abandoned (WAIT_OBJECT_0 + 1), or on No.
bool UpdateDialog::askForUpdate(const std::string& version, const std::string& productName)
{
    // Shared ownership keeps the question alive for onAsk after this call clears m_question.
    auto question = std::make_shared<Question>();
    question->text = "A newer version of " + productName + ": (" + version + ") is available. Do You want to update?";
    question->answered.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!question->answered || !m_abandoned)
        return false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_question = question;
    }
    DWORD result = WAIT_FAILED;
    if (post(WM_UPDATE_ASK, 0, 0)) {
        // With bWaitAll FALSE the lowest signalled index is reported, so an answer given just as
        // the questions are abandoned still counts.
        const HANDLE handles[] = {question->answered.get(), m_abandoned.get()};
        result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // With m_question cleared, a WM_UPDATE_ASK handled late finds nothing and shows no box.
        m_question.reset();
    }
    return result == WAIT_OBJECT_0 && question->yes;
}

void UpdateDialog::onAsk()
{
    std::shared_ptr<Question> question;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        question = m_question;
    }
    // asked is set before the modal box, whose own message loop could dispatch a second
    // WM_UPDATE_ASK; that one shows no second box. A zero-timeout wait tests the abandoned event.
    if (!question || question->asked || WaitForSingleObject(m_abandoned.get(), 0) != WAIT_TIMEOUT)
        return;
    question->asked = true;
    const int answer = MessageBoxA(window(), question->text.c_str(), kQuestionCaption, MB_YESNO | MB_ICONQUESTION);
    // yes is atomic and written before SetEvent, and askForUpdate reads it only after its wait
    // returns.
    question->yes = answer == IDYES;
    SetEvent(question->answered.get());
}

void UpdateDialog::acceptQuestions()
{
    ResetEvent(m_abandoned.get());
}

void UpdateDialog::abandonQuestions()
{
    SetEvent(m_abandoned.get());
}

// The quit is posted before ShellExecuteA starts the installer.
void UpdateDialog::launchInstaller(const std::string& path)
{
    // The client ends while the installer starts, so the installer can replace its files.
    post(WM_UPDATE_QUIT, 0, 0);
    ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void UpdateDialog::onUpdateFailed(const std::string& text)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Guarded because failureText reads it on another thread.
        m_failureText = text;
    }
    post(WM_UPDATE_FAILED, 0, 0);
}

std::string UpdateDialog::failureText() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_failureText;
}
