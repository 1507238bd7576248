#pragma once

#include <string>

// What a window wants to hear of its browser pane. Every handler runs on the
// pane's thread while the browser waits for it.
class BrowserEvents
{
  public:
    virtual ~BrowserEvents() = default;
    // Before the pane goes to an address; setting cancel keeps it where it is.
    virtual void beforeNavigate(const std::wstring& address, bool& cancel) = 0;
    virtual void navigateComplete(const std::wstring& address) = 0;
    // A page asks for a new window; setting cancel refuses it.
    virtual void newWindow(bool& /*cancel*/) {}
    virtual void documentComplete(const std::wstring& /*address*/) {}
};
