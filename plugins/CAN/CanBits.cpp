#include "CanBits.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace {
constexpr unsigned kCrcPolynomial = 0x4599;  // x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1

// The CRC-15 register after one more bit (bit 0 of `bit`) came in. The polynomial goes in through
// a mask, not a branch: GCC 12 at -O2 with -fsanitize=null or alignment made the branch on the
// two bits' difference one bit test of the incoming bit alone (x86's bit-test jump), leaving the
// register's top bit out, and frames read right failed their CRC in such builds.
unsigned CrcStep(unsigned crc, unsigned bit)
{
    const unsigned feedback = ((crc >> 14) ^ bit) & 1u;
    return ((crc << 1) & 0x7FFFu) ^ (kCrcPolynomial & (0u - feedback));
}
}  // namespace

BOOL CCanBitLayer::Reset(double sampleRate, int kbitPerSecond, LONGLONG end)
{
    const double samplesPerBit = kbitPerSecond > 0 ? sampleRate / (static_cast<double>(kbitPerSecond) * 1000.0) : 0;
    if (!ResetBitLength(samplesPerBit, end)) {
        VYN_TRACE("can", "no bit time: sample rate %g, bus frequency %d kbit/s", sampleRate, kbitPerSecond);
        return FALSE;
    }
    return TRUE;
}

void CCanBitLayer::ResetFieldRecords()
{
    for (CanFieldRecord& field : fields)
        field.value = 0;
}

bool CanCrcMatches(const CCanBitLayer& bits, int kind, bool extended)
{
    if (kind != kCanDataFrame && kind != kCanRemoteFrame) return false;
    const std::array<CanFieldRecord, kCanFieldCount>& f = bits.fields;
    // The sender's CRC over the unstuffed bits from the SOF to the last data bit.
    unsigned crc = 0;
    auto shift = [&crc](int value, int count) {
        for (int i = count - 1; i >= 0; --i)
            crc = CrcStep(crc, static_cast<unsigned>(value) >> i);
    };
    shift(f[kCanSof].value, 1);
    shift(f[kCanId].value, 11);
    if (extended) {
        shift(f[kCanAfterId].value, 1);  // SRR
        shift(f[kCanIde].value, 1);
        shift(f[kCanIdExtension].value, 18);
        shift(f[kCanRtr].value, 1);
        shift(f[kCanR1].value, 1);
    } else {
        shift(f[kCanRtr].value, 1);
        shift(f[kCanIde].value, 1);
    }
    shift(f[kCanR0].value, 1);
    shift(f[kCanDlc].value, 4);
    if (kind == kCanDataFrame)
        for (int i = 0; i < std::min(f[kCanDlc].value, kCanMaxDataBytes); ++i)
            shift(f[static_cast<size_t>(kCanData0 + i)].value, 8);
    return crc == static_cast<unsigned>(f[kCanCrc].value);
}
