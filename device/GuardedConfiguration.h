#pragma once

#include "device/CaptureConfiguration.h"
#include "device/baseclasses/CCritSec.h"

// A filter's configuration shared between the threads that change it (the
// configuration interface, the reload, the pin property) and the streaming
// thread that reads it at every frame: each reader gets a consistent copy.
class GuardedConfiguration
{
  public:
    GuardedConfiguration() = default;
    GuardedConfiguration(const GuardedConfiguration&) = delete;
    GuardedConfiguration& operator=(const GuardedConfiguration&) = delete;

    CaptureConfigurationValues snapshot() const;
    void replace(const CaptureConfigurationValues& values);
    void setIsPromoUser(BOOL promo);

    // Reads the stored values (defaults where missing) and takes them.
    void load();
    // Writes the current values.
    void save() const;

  private:
    mutable CCritSec m_lock;
    CaptureConfiguration m_configuration;
};
