#pragma once

#include "client/ui/MessageMap.h"

#include <windows.h>

#include <optional>

// A dialog made from a dialog template resource, run modally or modelessly.
// Derived classes fill the message map (usually in their constructor) or
// override handleMessage. A handler's result is what the message returns to
// its sender. No C++ exception leaves the dialog procedure: a handler that
// throws counts as not having handled the message.
class Dialog
{
  public:
    // resources: the module holding the template; null for the program's own.
    explicit Dialog(WORD templateId, HINSTANCE resources = nullptr);
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    // Destroys a modeless window that is still open.
    virtual ~Dialog();

    // Runs the dialog modally: the result passed to endDialog, or -1 when the
    // dialog could not be created. A quit message ends it too (the quit
    // message stays queued for the caller's loop, as the system's modal loop does).
    INT_PTR doModal(HWND owner);
    // Creates the dialog modelessly; null when it could not be created or is
    // already open. The caller's message loop passes its messages through
    // isDialogMessage.
    HWND create(HWND owner);
    // Ends a modal dialog with the result, or destroys a modeless one.
    bool endDialog(INT_PTR result);
    bool isDialogMessage(MSG& message) const;

    HWND window() const { return m_window; }
    HWND item(int id) const { return m_window ? GetDlgItem(m_window, id) : nullptr; }

  protected:
    MessageMap& messages() { return m_messages; }
    // Every message of the dialog passes here; the default looks it up in the message map.
    virtual std::optional<LRESULT> handleMessage(const WindowMessage& message);

  private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR reply(HWND window, UINT message, LRESULT result);

    WORD m_templateId;
    HINSTANCE m_resources;
    HWND m_window = nullptr;
    bool m_modal = false;
    MessageMap m_messages;
};
