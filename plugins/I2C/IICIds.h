#pragma once
// The control and template ids of the I2C plug-in's dialogs (also what a generated signal sets).
#include "platform/core/Types.h"

namespace i2c_ids {
constexpr UINT kSetupChinese = 2000, kSetupEnglish = 5001, kTriggerChinese = 5000, kTriggerEnglish = 5003;
constexpr UINT kScl = 2000, kSda = 2001, kName = 2002, kDataColour = 2003, kLocation = 2007;
constexpr UINT kDecimal = 2022, kHex = 2023, kAscii = 2024;
constexpr UINT kStartColour = 5004, kResponseColour = 5005, kStopColour = 5006, kHelp = 5007;
constexpr UINT kByAddress = 5026, kByDirection = 5027;
constexpr UINT kStart = 5008, kAddress = 5009, kStop = 5010, kAddressLabel = 5014, kAddressText = 5013;
constexpr UINT kRead = 5015, kWrite = 5016, kAck = 5017, kNack = 5018, kDirectionGroup = 5019, kResponseGroup = 5020;
constexpr UINT kPicture = 5022, kHint = 5023;
constexpr UINT kStartBitmap = 5002, kStopBitmap = 5003, kAddressBitmap = 5004;
}  // namespace i2c_ids
