#pragma once

// Told when another device instance has saved a changed configuration.
class IConfigurationUpdateNotifier
{
  public:
    virtual ~IConfigurationUpdateNotifier() = default;
    // Called on the configuration-update thread.
    virtual void OnUpdateConfiguration() = 0;
};
