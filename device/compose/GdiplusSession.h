#pragma once

#include <windows.h>

// One start-up of GDI+ (version 1, background thread on), shut down with the
// object. Start-ups are counted, so every owner of GDI+ objects keeps its own.
// Declare it before the GDI+ objects it serves: they go first.
class GdiplusSession
{
  public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    bool started() const { return m_token != 0; }

  private:
    ULONG_PTR m_token = 0;
};
