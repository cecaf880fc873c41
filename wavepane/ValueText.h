#pragma once
// Texts of bus values: the value box of a bus row, the value tooltip, and fitting a text into a
// width with "..." and into a fixed buffer without splitting a character.
#include <functional>

#include "ChannelMask.h"
#include "platform/core/CString.h"
#include "wavepane/WavePaneExport.h"

enum BusValueFormat : int {
    kFormatHex = 0,
    kFormatBinary = 1,
    kFormatDecimal = 2,
    kFormatCharacter = 3,
};
inline constexpr int kBusValueFormats = 4;
inline constexpr int kBitsPerHexDigit = 4;

// The 256-bit value in hexadecimal, most significant word first, leading zero words left out,
// the first nonzero word "%X" and each later one "%08X"; "0" for zero. No prefix.
WAVEPANE_API CString FormatHex256(const ChannelMask& value);
// The value box text of a bus of `channels` channels whose packed value is `packed`: above 32
// channels "0x" + FormatHex256 whatever the format; else the low 32 bits as hexadecimal
// ("0x" + at least (n+3)/4 digits), binary (n digits + "B"), decimal or a quoted character.
WAVEPANE_API CString FormatBusValue(const ChannelMask& packed, int channels, int format);

// Shortens text to fit `width` pixels, measured by `measure`: only the first width x length /
// full width characters remain and, when that shortened it, the last 4 of them become "...".
// Returns the empty text when even the shortened text does not fit. Characters are whole UTF-8
// sequences, so a name is never cut inside one.
WAVEPANE_API CString FitTextToWidth(const CString& text, int width, const std::function<int(const CString&)>& measure);

// The longest head of text that fits `capacity` bytes with its terminating zero, cut only between
// UTF-8 characters.
WAVEPANE_API CString HeadThatFits(const CString& text, int capacity);
// Copies that head into buffer (always terminated); returns its length in bytes.
WAVEPANE_API int CopyTextToBuffer(const CString& text, char* buffer, int capacity);
