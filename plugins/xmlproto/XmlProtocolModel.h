#pragma once
// What the XML-described single-wire decoders read from their two documents, checked once when a
// document is read so that decoding never meets a missing attribute:
//   - a packet description: the fields of one transaction as a tree (timed special pulses, bit
//     fields, choices among alternatives, repetitions), each with its item's look;
//   - a timing set: named pulse timings and, per bit dataset, the timing of a 0 and of a 1 bit,
//     turned into sample windows at the capture's rate.
#include <map>
#include <vector>

#include "TimingWindow.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

enum class XmlFieldType { Special, Unknown, Constant, Control, Mul, Skipped };

// How an item is drawn; an unknown DrawType text ("DATA" among them) draws the value like "D".
enum XmlDrawCode { kXmlDrawNameValue = 1, kXmlDrawName = 2, kXmlDrawValue = 3, kXmlDrawMeaning = 4, kXmlDrawBox = 5 };

struct XmlField {
    XmlFieldType type = XmlFieldType::Skipped;
    CString tag;                   // for messages only
    CString id;                    // Special, Unknown, Constant, Control
    CString value;                 // Special: timing name; Constant: expected value (hex); alternative: its value
    CString bitCount;              // count expression of Unknown, Constant, Control
    CString dataset;               // bit dataset of Unknown, Constant, Control
    bool lsbFirst = false;         // LSB="1"
    CString drawType;              // DrawType text
    CString name;                  // label; an alternative's meaning
    CString colour;                // "r,g,b"
    CString repeat;                // Mul's count expression
    std::vector<XmlField> fields;  // Mul: one repetition; Control: its alternatives; alternative: what follows
    size_t plan = 0;               // where the decoding engine keeps what it found out about the field
};

struct XmlPacketDescription {
    XmlField packet;  // the Packet element: its style (id, DrawType, name, colour) and its fields
};

struct XmlTimingTables {
    std::map<CString, TimingVariable> common;             // named pulses of the "common" dataset
    std::map<CString, std::vector<TimingVariable>> bits;  // dataset name -> {0 bit, 1 bit}
};

// "r,g,b" as a COLORREF (r + 256 g + 65536 b), each part's leading decimal digits, low 8 bits.
COLORREF ParseXmlColour(const CString& text);
int XmlDrawCodeOf(const CString& drawType);
// The leading hexadecimal number of a text ("0x55" and "55" alike), as strtoul base 16 reads it.
DWORD ParseXmlHex(const CString& text);

// FALSE with the reason (which element lacks which attribute, or why the text is no XML).
BOOL ParseXmlPacketDescription(const CString& xml, XmlPacketDescription* out, CString* why);
BOOL ParseXmlTimingSet(const CString& xml, double sampleRate, XmlTimingTables* out, CString* why);
