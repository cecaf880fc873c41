/*
 * Saves the SPI settings to an archive and reads them back, as a version number followed by the
 * fields in a fixed order with no names or tags. Serialize picks the direction and checks the
 * version, leaving the fields to Store and Load.
 */
#include "SpiSettings.h"

#include "platform/core/CArchive.h"
#include "platform/core/Trace.h"

void CSpiSettings::Store(CArchive& ar) const
{
    // Load must read this same sequence with the same types; adding or moving a field shifts
    // everything after it, so it needs a new version number.
    ar << kSpiSettingsVersion << chipSelectChoice << clockBus << mosiBus << misoBus << mosiPosition << misoPosition
       << mosiName << misoName << displayFormat << mosiColour << misoColour << bitOrder << mode << frameLength
       << mosiUsed << misoUsed << clearDataWhenCsInvalid << saveCsv << csvPath << triggerSignal << triggerText
       << frameTriggerOn << frameNumber;
}

void CSpiSettings::Load(CArchive& ar)
{
    ar >> chipSelectChoice >> clockBus >> mosiBus >> misoBus >> mosiPosition >> misoPosition >> mosiName >> misoName >>
        displayFormat >> mosiColour >> misoColour >> bitOrder >> mode >> frameLength >> mosiUsed >> misoUsed >>
        clearDataWhenCsInvalid >> saveCsv >> csvPath >> triggerSignal >> triggerText >> frameTriggerOn >> frameNumber;
}

BOOL CSpiSettings::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // This runs outside the try block, so an archive exception while storing reaches the
        // caller.
        Store(ar);
        return TRUE;
    }
    try {
        int version = 0;
        ar >> version;
        if (version != kSpiSettingsVersion) {
            VYN_TRACE("spi", "settings record of version %d refused (this plug-in reads version %d)", version,
                      kSpiSettingsVersion);
            return FALSE;
        }
        // Read into a copy so a damaged record changes nothing.
        CSpiSettings loaded = *this;
        // If the data ends halfway, the exception skips the assignment below. triggerValue is not
        // in the record and keeps its current value through the copy.
        loaded.Load(ar);
        *this = loaded;
        return TRUE;
    } catch (const CArchiveException& e) {
        VYN_TRACE("spi", "settings record unreadable: %s", e.what());
        return FALSE;
    }
}
