#pragma once
// The PMBus reading of an I2C frame: the frame must be one transaction of the chosen protocol
// (its byte counts, and its count bytes where it has them, agree); its bytes are then labelled as
// command, extended command, data length, word bytes and PEC. And the CSV export of the rows.
#include <vector>

#include "PMBusSettings.h"
#include "framework/ResultTimeline.h"

// The frame check: true with the labelled items in `parsed` when the frame fits the protocol.
bool ParsePmbusTransaction(const ResultTimeline& frame, std::vector<ResultItem>& parsed, int protocol, bool withPec);

// The full CSV form: a row per transaction part with its command, extended command, data count,
// data, word and PEC columns.
CString PmbusCsv(const ResultTimeline& timeline, double sampleRate, int format);
