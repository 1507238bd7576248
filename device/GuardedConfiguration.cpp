#include "device/GuardedConfiguration.h"

#include "device/baseclasses/CAutoLock.h"

CaptureConfigurationValues GuardedConfiguration::snapshot() const
{
    CAutoLock lock(&m_lock);
    return m_configuration.values();
}

void GuardedConfiguration::replace(const CaptureConfigurationValues& values)
{
    CAutoLock lock(&m_lock);
    m_configuration.setValues(values);
}

void GuardedConfiguration::setIsPromoUser(BOOL promo)
{
    CAutoLock lock(&m_lock);
    m_configuration.setIsPromoUser(promo);
}

void GuardedConfiguration::load()
{
    CaptureConfiguration loaded;
    loaded.Load();
    replace(loaded.values());
}

void GuardedConfiguration::save() const
{
    CaptureConfiguration copy;
    copy.setValues(snapshot());
    copy.Save();
}
