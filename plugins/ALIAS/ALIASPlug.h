#pragma once
// CAliasPlug: the value-alias plug-in ("ALIAS.plu") on the plug-in kit, without a trigger. It
// decodes nothing: its row shows each stretch of constant bus value under the alias the table
// gives it, looked up while the row is drawn (or listed for tools).
#include <functional>

#include "ALIASSettings.h"
#include "framework/BusReader.h"
#include "framework/KitPlug.h"

// The plug-in's decoder decodes nothing: it keeps the bus reader the row's values are read from.
struct CAliasBus {
    CBusReader bus;

    void ApplySettings(const CAliasSettings& settings) { bus.busIndex = settings.busIndex; }
    BOOL LoadBuses(const DecodeContext& context) { return bus.LoadBus(context); }
    BOOL Decode(const DecodeContext&) { return TRUE; }
};

class CAliasPlug : public CKitPlug<CAliasSettings, CAliasBus> {
    using Base = CKitPlug<CAliasSettings, CAliasBus>;

public:
    CAliasPlug();
    static void RegisterResources(HINSTANCE module);

    // The bus, and the alias lookup from the table text (which a tool may have set as well).
    BOOL ApplySettings() override;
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

private:
    CIdleItem m_idle;
};
