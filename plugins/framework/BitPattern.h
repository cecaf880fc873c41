#pragma once
// CBitPattern: a value with don't-care bits, typed by the user as "0x1?", "10?1b", "'A'" or "12",
// and its parser. Both vectors keep the first bit most significant.
#include "framework/BitVector.h"
#include "platform/core/CString.h"

class CBitPattern {
public:
    explicit CBitPattern(unsigned capacityBits = 32);

    CBitVector value;
    CBitVector mask;  // 1: the bit must match; 0: don't care
    int radix = 2;    // 2, 10, 16, or 0 for one character

    void Clear();
    void SetRadix(int newRadix);
    // One digit of the given radix; characters outside it are ignored.
    void AppendDigit(char c, int digitRadix);
    unsigned MaskLength() const { return mask.Length(); }
    bool ValueBit(unsigned i) const { return value.TestBit(i); }
    bool MaskBit(unsigned i) const { return mask.TestBit(i); }
    DWORD MaskedValue() const { return value.ToUInt() & mask.ToUInt(); }

    // The bit order of both vectors (a pattern matched on a wire that sends bit 0 first reads in
    // LSB order: ValueBit(0) is then the value's bit 0).
    void SetMsbFirst();
    void SetLsbFirst();
    // The value's significant bits, every bit cared for; returns the pattern.
    CBitPattern SetValue(DWORD number);
    // n bits keeping the low-order ones. Hexadecimal and binary patterns get don't-care bits where
    // they grow; decimal and character ones are numbers, so every bit of theirs is cared for.
    void SetWidth(unsigned n);

private:
    void AppendBits(DWORD bits, unsigned count, bool care);
    DWORD m_decimal = 0;
};

// A whole word of `width` bits to match exactly, first bit most (Msb) or least (Lsb) significant.
bool BuildPatternMsb(DWORD number, unsigned width, CBitPattern* pattern);
bool BuildPatternLsb(DWORD number, unsigned width, CBitPattern* pattern);

// Parses a pattern text; false for an empty text or a malformed character form.
bool ParsePattern(const CString& text, CBitPattern* out);
// A 32-bit pattern's masked value.
bool ParsePatternValue(const CString& text, int* out);
