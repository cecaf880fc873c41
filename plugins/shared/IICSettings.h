#pragma once
// The settings the SMBus and PMBus plug-ins have in common: buses, output row, classification,
// colours of the I2C items and of the labels, trigger choice, address mode and the CSV export.
// Each plug-in's record derives from it and adds its own fields and defaults; the archive order is
// each record's own field list.
#include "IICBusCore.h"
#include "IICTrigger.h"
#include "framework/SettingsFields.h"
#include "framework/SetupForm.h"
#include "platform/core/CString.h"

struct IICCommonSettings {
    int sclBus = 0;
    int sdaBus = 1;
    int rowPosition = 0;
    CString rowName;
    int addressClass = 0;
    int rwClass = 0;
    int displayFormat = 0;  // 0 hexadecimal, 1 decimal, 2 character
    int startColour = 0x0000FF;
    int addressColour = 0xFFFF00;
    int rwColour = 0x0000FF;
    int dataColour = 0x00FF00;
    int ackColour = 0x00FFFF;
    int stopColour = 0xFF00FF;
    int noPec = 0;  // 0: transactions carry a PEC byte
    int cmdColour = 0x32C8C8;
    int dataLengthColour = 0x3232C8;
    int pecColour = 0x32C832;
    int wordHighColour = 0xC8C832;
    int wordLowColour = 0xC832C8;
    int triggerKind = kIicTriggerAddress;
    int direction = kIicTriggerRead;
    int response = 0;
    CString addressText;
    int dataOnlyCsv = 0;
    int addressMode = kIicSevenBit;
    // Not stored: the export is the user's choice of this run.
    int saveCsv = 0;
    int fileCounter = 0;
    CString exportPath;

    IICDecodeOptions DecodeOptions() const { return {addressMode, addressClass != 0, rwClass != 0}; }
    IICTriggerSetup TriggerSetup() const
    {
        IICTriggerSetup setup;
        setup.kind = triggerKind;
        setup.direction = direction;
        setup.response = response;
        setup.addressText = addressText;
        setup.eightBitAddress = addressMode != kIicSevenBit;
        return setup;
    }
};

namespace iic_setup_ids {
constexpr UINT kSclBus = 4002, kSdaBus = 4003, kRowName = 4013, kLocation = 4005;
constexpr UINT kHex = 4004, kDecimal = 4006, kAscii = 4007;
constexpr UINT kStartColour = 4008, kAddressColour = 4014, kRwColour = 4021, kDataColour = 4011, kAckColour = 4012,
               kStopColour = 4009;
constexpr UINT kCmdColour = 4016, kExtendCmdColour = 4049, kDataLengthColour = 4017, kPecColour = 4022,
               kWordHighColour = 4018, kWordLowColour = 4019;
constexpr UINT kAddressClass = 4024, kRwClass = 4025, kHavePec = 4033, kNoPec = 4015, kProtocol = 4048;
constexpr UINT kNoPush = 4037, kPushZero = 4038, kPushRw = 4039;
constexpr UINT kSaveCsv = 4034, kExportPath = 4000, kBrowse = 4035, kDataOnly = 4040;
constexpr UINT kSmbusDecode = 4026;
}  // namespace iic_setup_ids

// Field groups of the common record, in the order both records store them; a record's field list
// joins them with its own fields (JoinFields).
template <class S>
std::vector<SettingsField> IicBusAndColourFields()
{
    return {
        BusField<S>("sclBus", &S::sclBus),
        BusField<S>("sdaBus", &S::sdaBus),
        IntField<S>("rowPosition", &S::rowPosition, 0, kMaxFieldBusIndex + 1),
        TextField<S>("rowName", &S::rowName),
        ChoiceField<S>("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}),
        ColourField<S>("startColour", &S::startColour),
        ColourField<S>("addressColour", &S::addressColour),
        ColourField<S>("rwColour", &S::rwColour),
        ColourField<S>("dataColour", &S::dataColour),
        ColourField<S>("ackColour", &S::ackColour),
        ColourField<S>("stopColour", &S::stopColour),
    };
}
template <class S>
std::vector<SettingsField> IicTriggerFields()
{
    return {
        ChoiceField<S>("triggerKind", &S::triggerKind, {"start", "stop", "address"}),
        ChoiceField<S>("direction", &S::direction, {"read", "write"}),
        ChoiceField<S>("response", &S::response, {"ack", "nack"}),
        TextField<S>("addressText", &S::addressText),
    };
}
template <class S>
std::vector<SettingsField> IicLabelColourFields()
{
    return {
        ColourField<S>("cmdColour", &S::cmdColour),         ColourField<S>("dataLengthColour", &S::dataLengthColour),
        ColourField<S>("pecColour", &S::pecColour),         ColourField<S>("wordHighColour", &S::wordHighColour),
        ColourField<S>("wordLowColour", &S::wordLowColour),
    };
}
template <class S>
SettingsField IicAddressModeField()
{
    return ChoiceField<S>("addressMode", &S::addressMode, {"7bit", "8bit-0", "8bit-rw"});
}

inline std::vector<SettingsField> JoinFields(std::initializer_list<std::vector<SettingsField>> parts)
{
    std::vector<SettingsField> all;
    for (const std::vector<SettingsField>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The dialog's bus check: both buses in the capture, one channel each.
inline const SetupForm& IicBusForm()
{
    static const SetupForm form{
        {"", ""},
        {},
        {{{"时钟总线", "clock bus"}, "sclBus", 1}, {{"数据总线", "data bus"}, "sdaBus", 1}},
    };
    return form;
}
