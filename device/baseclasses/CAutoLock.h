#pragma once

#include "device/baseclasses/CCritSec.h"

// Holds a CCritSec for the lifetime of a scope.
class CAutoLock
{
  public:
    explicit CAutoLock(CCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;
    ~CAutoLock() { m_lock->Unlock(); }

  private:
    CCritSec* m_lock;
};
