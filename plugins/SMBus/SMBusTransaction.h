#pragma once
// The SMBus reading of an I2C frame: the scan of the two-wire frame (IICTransaction.h) labels its
// bytes by how many were written and read (command, data length, word bytes, PEC), and the CSV
// export of the decoded rows.
#include <vector>

#include "framework/ResultTimeline.h"
#include "platform/core/CString.h"

// The SMBus labels (types after the core's items).
enum SMBusItemType {
    kSmbusCommand = 7,
    kSmbusDataLength = 8,
    kSmbusPec = 9,
    kSmbusWordHigh = 10,
    kSmbusWordLow = 11,
};

// Labels the parsed frame of w written and r read data bytes.
void MarkSmbusTransaction(std::vector<ResultItem>& parsed, int w, int r, bool withPec);

// The frame check with SMBus decode on: scanned and labelled, or refused.
bool ParseSmbusTransaction(const ResultTimeline& frame, std::vector<ResultItem>& parsed, bool withPec);

// The full CSV form: a row per transaction part with its address, direction, S/P, duration, byte
// count and data (labelled bytes as "LABEL:value* ").
CString SmbusCsv(const ResultTimeline& timeline, double sampleRate, int format);
