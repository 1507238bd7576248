#pragma once

#include "device/CaptureConfiguration.h"
#include "device/baseclasses/CCritSec.h"

// A filter's configuration shared between the threads that change it (the
// configuration interface, the reload, the pin property) and the streaming
// thread that reads it at every frame: each reader gets a consistent copy.
//
// It also keeps which parts this instance changed itself and has not saved
// yet, so that the instance neither loses its own change to a reload nor,
// when it goes, writes stale values over what another instance saved.
class GuardedConfiguration
{
  public:
    GuardedConfiguration() = default;
    GuardedConfiguration(const GuardedConfiguration&) = delete;
    GuardedConfiguration& operator=(const GuardedConfiguration&) = delete;

    CaptureConfigurationValues snapshot() const;
    // The instance's own changes: the parts that differ become unsaved.
    void change(const CaptureConfigurationValues& values);
    void setIsPromoUser(BOOL promo);
    // The parts changed here and not saved yet (ConfigurationPart bits).
    unsigned unsavedParts() const;

    // Reads the stored values (defaults where missing) and takes them;
    // nothing is unsaved afterwards.
    void load();
    // Takes values that were stored by a save, except the parts this
    // instance changed and has not saved; such a part counts as saved once
    // the stored value equals it.
    void takeStored(const CaptureConfigurationValues& stored);
    // Writes the current values; nothing is unsaved afterwards.
    void save();
    // When something is unsaved, writes the unsaved parts over the values
    // stored now and returns true; otherwise writes nothing.
    bool saveUnsaved();

  private:
    mutable CCritSec m_lock;
    CaptureConfiguration m_configuration;
    unsigned m_unsaved = 0;
};
