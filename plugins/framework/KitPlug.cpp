/*
 * Lists and changes a plug-in's settings as plain C text, answering 0 when the access is null.
 */
#include "framework/KitPlug.h"

// Returns the listing's length whether or not it was copied, so a caller can ask with null text
// and then allocate one more.
int KitListSettings(IPlugToolAccess* access, char* text, int capacity)
{
    if (access == nullptr) return 0;
    const CString listing = access->ListSettings();
    if (text != nullptr && capacity > listing.GetLength()) CopyText(text, capacity, listing);
    return listing.GetLength();
}

int KitSetSetting(IPlugToolAccess* access, const char* field, const char* value, char* why, int whyCapacity)
{
    CString reason;
    const BOOL set = access != nullptr ? access->SetSetting(field, value, &reason) : FALSE;
    if (access == nullptr) reason = "the plug-in has no settings by name";
    if (!set && why != nullptr) CopyText(why, whyCapacity, reason);
    return set ? 1 : 0;
}
