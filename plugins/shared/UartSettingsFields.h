#pragma once
// The settings the two-line serial plug-ins (HART, OpenTherm) declare alike, and the baud rate
// ModBus declares as they do. The two records give these fields the same names and, up to the
// display format, the same places: the RXD and TXD buses (slots 0, 1), each line's use, position
// and name (RXD 2 to 4, TXD 5 to 7), the baud rate (8), the data bits (9), the stop bits (10), the
// parity (11), the inversion (12), the bit order (13), the CSV export (14, 15) and the display
// format (16). The colours and the trigger's fields follow, where each record has them; the
// helpers take those slots.
#include <climits>
#include <utility>
#include <vector>

#include "SerialWords.h"
#include "UartTrigger.h"
#include "framework/DeclaredSettings.h"

// A line's row places its output before or after any bus.
inline constexpr int kUartMaxRowPosition = kMaxFieldBusIndex + 1;

// The baud rate, after the eight fields of the two lines (ModBus's record keeps it there too). A
// rate of 0 or below gives no bit time: the dialog's number check, a tool's --set and the load of a
// record refuse it alike, so a damaged record's bytes are kept.
template <class S>
Setting UartBaudRate()
{
    return Stored(8, IntField("baudRate", &S::baudRate, 1, INT_MAX));
}

// The settings dialog's check of the whole record: a baud rate of 0 or below is refused.
template <class S>
BOOL CheckBaudRate(const void* record, int language, CString* why)
{
    *why = BaudRateProblem(static_cast<const S*>(record)->baudRate, language);
    return why->IsEmpty();
}

template <class S>
Setting UartStopBits()
{
    return Stored(10, IntField("stopBits", &S::stopBits, 1, 2));
}

template <class S>
Setting UartInvert()
{
    return Stored(12, BoolField("invert", &S::invert));
}

// The bit order's choice, "LSB" or "MSB"; beside: in the right half of the line before it.
template <class S>
DeclaredRow UartBitOrderRow(UINT id, bool beside)
{
    SetupRow row = ChoiceRow({"传输方式", "TransMode"}, id, nullptr, {SameText("LSB"), SameText("MSB")});
    return Edits(beside ? Beside(std::move(row)) : std::move(row),
                 {Stored(13, ChoiceField("bitOrder", &S::bitOrder, {"lsb", "msb"}))});
}

// The RXD and TXD groups, each with its line's row (ids as UartLineRow's); the lines' colours in
// the slots given.
template <class S>
std::vector<DeclaredRow> UartLineRows(std::vector<UINT> rxdIds, std::vector<UINT> txdIds, int rxdColourSlot,
                                      int txdColourSlot)
{
    return {
        GroupRow({"RXD总线", "RXD Signal"}),
        Edits(UartLineRow(std::move(rxdIds), {}),
              {Stored(2, BoolField("rxdUsed", &S::rxdUsed)), Stored(0, BusField("rxdBus", &S::rxdBus)),
               Stored(4, TextField("rxdName", &S::rxdName)),
               Stored(3, IntField("rxdPosition", &S::rxdPosition, 0, kUartMaxRowPosition)),
               Stored(rxdColourSlot, ColourField("rxdColour", &S::rxdColour))}),
        GroupRow({"TXD总线", "TXD Signal"}),
        Edits(UartLineRow(std::move(txdIds), {}),
              {Stored(5, BoolField("txdUsed", &S::txdUsed)), Stored(1, BusField("txdBus", &S::txdBus)),
               Stored(7, TextField("txdName", &S::txdName)),
               Stored(6, IntField("txdPosition", &S::txdPosition, 0, kUartMaxRowPosition)),
               Stored(txdColourSlot, ColourField("txdColour", &S::txdColour))}),
    };
}

struct UartOtherIds {
    UINT showInDetail;
    UINT hex, decimal, ascii;
    UINT saveCsv, csvPath, browse;
    UINT onlySaveData;
};

// The "Other Setup" group: show in detail (its check's text the plug-in's; the choice is not
// stored), the display format, the CSV export and whether it keeps only the data (stored from
// version 2 on).
template <class S>
std::vector<DeclaredRow> UartOtherRows(LanguageText detailText, const UartOtherIds& ids, int onlySaveDataSlot,
                                       int showInDetailSlot)
{
    return {
        GroupRow({"其他设置", "Other Setup"}),
        Edits(CheckRow(detailText, ids.showInDetail, nullptr),
              {Stored(showInDetailSlot, BoolField("showInDetail", &S::showInDetail).Unarchived())}),
        Edits(DisplayFormatRow({ids.hex, ids.decimal, ids.ascii}, nullptr),
              {Stored(16, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
        Edits(CsvRow({"保存为CSV文件", "Save As CSV File"}, {ids.saveCsv, ids.csvPath, ids.browse}, {}),
              {Stored(14, BoolField("saveCsv", &S::saveCsv)), Stored(15, TextField("csvPath", &S::csvPath))}),
        Edits(CheckRow({"只保存数据", "Only Save Data"}, ids.onlySaveData, nullptr),
              {Stored(onlySaveDataSlot, BoolField("onlySaveData", &S::onlySaveData).Since(2))}),
    };
}

// The trigger page's line, kind, value text and timing precision (0 to maxPrecision), stored from
// firstSlot on.
template <class S>
std::vector<Setting> UartTriggerSettings(int firstSlot, int maxPrecision)
{
    return {
        Stored(firstSlot, IntField("triggerLine", &S::triggerLine, -1, 1)),
        Stored(firstSlot + 1, ChoiceField("triggerKind", &S::triggerKind, {"startBit", "data"})),
        Stored(firstSlot + 2, TextField("triggerText", &S::triggerText)),
        Stored(firstSlot + 3, IntField("triggerPrecision", &S::triggerPrecision, 0, maxPrecision)),
    };
}

// Each line's bus, read while the line is used.
inline std::vector<BusRole> UartBusRoles()
{
    return {
        {SameText("RXD"), "rxdBus", 1, "rxdUsed"},
        {SameText("TXD"), "txdBus", 1, "txdUsed"},
    };
}
