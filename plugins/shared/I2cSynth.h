#pragma once
// I2C transactions synthesised from the bus's own rules, for the two-wire plug-ins' tests, the
// runner and the benchmarks: START (SDA falls while SCL is high), address and R/W bit, bytes with
// their acknowledge bits, repeated STARTs and STOP (SDA rises while SCL is high). Data changes in
// the middle of SCL low.
#include <string>
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct I2cByte {
    unsigned value = 0;
    bool nack = false;
};

// One addressed part: its address byte (the 7-bit address and the R/W bit) and the bytes after it.
struct I2cPart {
    unsigned address = 0;  // 7 bits
    bool read = false;
    bool addressNack = false;
    std::vector<I2cByte> bytes;
};

// Parts joined by repeated STARTs; without a STOP the bus is left as the last bit left it.
struct I2cTransaction {
    std::vector<I2cPart> parts;
    bool stop = true;
};

struct I2cLines {
    int scl = 0;
    int sda = 1;
};

// Where the lines change, in samples.
struct I2cTiming {
    LONGLONG low = 4;         // SCL low in a bit
    LONGLONG high = 4;        // SCL high in a bit
    LONGLONG dataDelay = 2;   // from SCL's fall to SDA's change (0: in the sample SCL falls)
    LONGLONG startSetup = 2;  // from the idle bus, or SCL's rise, to SDA's fall in a START
    LONGLONG startHold = 4;   // from SDA's fall in a START to SCL's fall
    LONGLONG idle = 16;       // the idle bus before each transaction and after the last
};

// Both halves of the clock `half` samples (at least 2), data half way into SCL low.
I2cTiming HalfPeriodTiming(LONGLONG half);
// A clock of `bitSamples` samples (at least 3) as a fast bus sampled slowly looks: SCL high the
// shorter half, data a quarter clock into SCL low (at least a sample), a START held a quarter of
// SCL high (at least a sample: SCL may fall in the sample after SDA).
I2cTiming BitTiming(LONGLONG bitSamples);

// Appends the transactions from `start`; returns the position after the idle time that follows
// the last one.
LONGLONG AddI2cTransactions(CSignalBuilder& signal, const I2cLines& lines,
                            const std::vector<I2cTransaction>& transactions, const I2cTiming& timing, LONGLONG start);
inline LONGLONG AddI2cTransactions(CSignalBuilder& signal, const I2cLines& lines,
                                   const std::vector<I2cTransaction>& transactions, LONGLONG half, LONGLONG start)
{
    return AddI2cTransactions(signal, lines, transactions, HalfPeriodTiming(half), start);
}

// The runner's text form: transactions separated by ';', parts by '+', each part
// "ADDR{w|r}[n][:BYTE[n],...]" in hexadecimal ("50w:10,20n" writes 0x10, then 0x20 not
// acknowledged, to 0x50); a transaction ending in '!' has no STOP. False with the reason.
bool ParseI2cTransactions(const std::string& text, std::vector<I2cTransaction>* transactions, std::string* why);
