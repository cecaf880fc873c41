#pragma once
// CAliasPlug: the value-alias plug-in ("ALIAS.plu") on the plug-in kit, without a trigger. It
// decodes nothing: its row shows each stretch of constant bus value under the alias the table
// gives it, looked up while the row is drawn (or listed for tools).
#include <functional>

#include "ALIASSettings.h"
#include "framework/BusReader.h"
#include "framework/KitPlug.h"

class CAliasPlug : public CKitNoTriggerPlug<CAliasSettings> {
    using Base = CKitNoTriggerPlug<CAliasSettings>;

public:
    CAliasPlug();
    static void RegisterResources(HINSTANCE module);

    BOOL ApplySettings() override;
    BOOL Decode() override { return TRUE; }
    LONGLONG ListItems(PlugItemSink sink, void* context) override;

    // One stretch of constant value as the row shows it: hidden (drawn as the idle line), an alias
    // in its colour, or the value itself (shown when values without an alias are).
    struct Stretch {
        LONGLONG start = 0;
        LONGLONG end = 0;
        DWORD value = 0;
        bool hidden = true;
        bool aliased = false;
        AliasMatch match;
    };
    // The stretches from first to last; a stretch drawn as an item and shorter than skip moves the
    // walk on by skip (changes closer than half a pixel are passed over).
    void WalkStretches(LONGLONG first, LONGLONG last, LONGLONG skip, const std::function<void(const Stretch&)>& visit);

protected:
    int DrawRow(const DrawArea& area, int row) override;
    BOOL LoadBuses(const DecodeContext& context) override { return m_bus.LoadBus(context); }
    const ResultTimeline& OutputTimeline(int) const override { return m_none; }
    const std::vector<ItemStyle>& ItemStyles() const override;

private:
    CBusReader m_bus;
    ResultTimeline m_none;  // nothing is decoded
    CIdleItem m_idle;
};
