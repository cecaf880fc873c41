#pragma once
// CBusxferPlug: the battery-charger message plug-in ("Busxfer.plu") on the plug-in kit: one output
// row of CAN frames with the fifteen charging messages in their own colours and their parameters
// in engineering units. It offers no trigger and writes no file.
#include "BusxferDecoder.h"
#include "framework/DrawItems.h"
#include "framework/KitPlug.h"

class CBusxferPlug : public CKitPlug<CBusxferSettings, CBusxferDecoder> {
public:
    CBusxferPlug();
    static void RegisterResources(HINSTANCE module);

    // The settings dialog; colours confirmed in its colour dialogs stay even when it is cancelled.
    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    // Decodes the capture, then shows how long that took.
    BOOL Decode() override;
    // No row for fewer than four items (no frame was found).
    BOOL GetRows(PlugRowList* rows) override;

    // The label of the parameter item at index i (types 22..56); those that show the bytes of the
    // items after them (maker, protocol version, VIN) take them from the timeline.
    CString ParameterLabel(const ResultTimeline& items, size_t i) const;

protected:
    int DrawRow(const DrawArea& area, int row) override;

private:
    // Draws item i (not an idle filler) and returns the index of the item after what it drew.
    size_t DrawItem(const DrawContext& view, size_t i);

    COLORREF m_dataColour = 0;
    CEnumItem m_batteryType{&m_dataColour, {}};
};

// The frame and section colour dialogs, on the record the settings dialog edits and the plug-in's own.
const SetupForm& BusxferFrameColoursForm();
const SetupForm& BusxferSectionColoursForm();
