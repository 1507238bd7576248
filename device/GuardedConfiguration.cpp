/*
 * Guards a configuration with one lock and keeps a mask of the parts changed here but not yet
 * saved. The change calls set bits in the mask, save clears it, and takeStored and saveUnsaved
 * clear only the bits they settle.
 */
#include "device/GuardedConfiguration.h"

#include "device/ConfigurationParts.h"
#include "device/baseclasses/CAutoLock.h"

CaptureConfigurationValues GuardedConfiguration::snapshot() const
{
    CAutoLock lock(&m_lock);
    return m_configuration.values();
}

void GuardedConfiguration::change(const CaptureConfigurationValues& values)
{
    CAutoLock lock(&m_lock);
    // Only the parts that actually differ are marked, so writing back identical values marks
    // nothing.
    m_unsaved |= DifferingParts(m_configuration.values(), values);
    m_configuration.setValues(values);
}

void GuardedConfiguration::setIsPromoUser(BOOL promo)
{
    CAutoLock lock(&m_lock);
    if (m_configuration.getIsPromoUser() != promo)
        m_unsaved |= ConfigurationPart::IsPromoUser;
    m_configuration.setIsPromoUser(promo);
}

unsigned GuardedConfiguration::unsavedParts() const
{
    CAutoLock lock(&m_lock);
    return m_unsaved;
}

void GuardedConfiguration::load()
{
    // Stored values are read before the lock is taken, so frame readers are not held up by the
    // read.
    CaptureConfiguration loaded;
    loaded.Load();
    CAutoLock lock(&m_lock);
    m_configuration.setValues(loaded.values());
    m_unsaved = 0;
}

void GuardedConfiguration::takeStored(const CaptureConfigurationValues& stored)
{
    CAutoLock lock(&m_lock);
    const CaptureConfigurationValues& own = m_configuration.values();
    // For example, with ShowCursor unsaved, a stored ShowCursor equal to the instance's own value
    // clears the bit and the stored values are taken whole. A different stored value keeps the bit
    // and keeps the instance's own value.
    m_unsaved &= DifferingParts(stored, own);
    m_configuration.setValues(WithParts(stored, own, m_unsaved));
}

void GuardedConfiguration::save()
{
    CaptureConfiguration copy;
    {
        CAutoLock lock(&m_lock);
        copy.setValues(m_configuration.values());
        // The mask is cleared under the same lock as the copy, so the mask matches exactly the
        // values being written.
        m_unsaved = 0;
    }
    copy.Save();
}

bool GuardedConfiguration::saveUnsaved()
{
    CaptureConfigurationValues own;
    unsigned unsaved = 0;
    {
        CAutoLock lock(&m_lock);
        own = m_configuration.values();
        unsaved = m_unsaved;
    }
    if (unsaved == 0)
        return false;
    // What is stored now may be newer than what this instance last loaded.
    CaptureConfiguration merged;
    merged.Load();
    // Only the unsaved parts overwrite the freshly loaded values; every other part keeps what was
    // stored.
    merged.setValues(WithParts(merged.values(), own, unsaved));
    merged.Save();
    CAutoLock lock(&m_lock);
    // Only the bits that were written are cleared.
    m_unsaved &= ~unsaved;
    return true;
}
