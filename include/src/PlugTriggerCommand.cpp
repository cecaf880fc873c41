/*
 * Builds the text of trigger commands and bus declarations from masks and settings. The SPI and
 * DigRF builders share one formatter and differ just in the format string they pass, while SSI
 * takes its values as separate arguments and prints a plain int as data.
 */
#include "PlugTriggerCommand.h"

namespace {

// The command fields print masks as the signed 32-bit numbers the drivers scan with "%d".
int AsSignedField(DWORD mask) { return static_cast<int>(mask); }

CString BuildSerialWordCommand(const char* format, const SerialWordTrigger& trigger)
{
    CString data;
    data.Format("%llu", static_cast<unsigned long long>(trigger.data));
    CString text;
    // Arguments go through varargs unchecked, so their order and types must match both format
    // constants; the 64-bit data travels as ready-made decimal text.
    text.Format(format, AsSignedField(trigger.clockMask), AsSignedField(trigger.dataMask),
                AsSignedField(trigger.selectMask), trigger.length, trigger.fallingEdge, data.GetString(),
                trigger.frame);
    return text;
}

}  // namespace

CString BuildSpiTriggerCommand(const SerialWordTrigger& trigger)
{
    return BuildSerialWordCommand(kPlugSpiCommandFormat, trigger);
}

CString BuildDigRfTriggerCommand(const SerialWordTrigger& trigger)
{
    return BuildSerialWordCommand(kPlugDigRfCommandFormat, trigger);
}

CString BuildSsiTriggerCommand(DWORD clockMask, DWORD dataMask, DWORD selectMask, int length, int fallingEdge, int data)
{
    CString text;
    text.Format(kPlugSsiCommandFormat, AsSignedField(clockMask), AsSignedField(dataMask), AsSignedField(selectMask),
                length, fallingEdge, data);
    return text;
}

CString BuildBusDeclaration(const char* name, DWORD maskWord0)
{
    CString text;
    // A null name prints as nothing, and %x keeps the mask unsigned.
    text.Format("\n bus %s =0x%x;\r\n", name ? name : "", maskWord0);
    return text;
}
