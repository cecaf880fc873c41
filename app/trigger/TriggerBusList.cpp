#include "trigger/TriggerBusList.h"

namespace {

constexpr int kAllChannels = static_cast<int>(ChannelMask::kChannels);

bool FindBus(const ITriggerBusList& buses, const CString& name, ChannelMask& mask)
{
    for (int i = 0; i < buses.GetBusCount(); ++i) {
        if (buses.GetBusName(i) == name) {
            mask = buses.GetBusMask(i);
            return true;
        }
    }
    return false;
}

// Reads "k]" (decimal digits and the closing bracket, nothing after it).
bool ReadChannelIndex(const CString& text, int& index)
{
    int value = 0;
    int position = 0;
    for (; position < text.GetLength() && text[position] >= '0' && text[position] <= '9'; ++position) {
        value = value * 10 + (text[position] - '0');
        if (value >= kAllChannels) return false;
    }
    if (position == 0 || position != text.GetLength() - 1 || text[position] != ']') return false;
    index = value;
    return true;
}

}  // namespace

ChannelMask DepositBusValue(DWORD value, const ChannelMask& mask)
{
    ChannelMask bits;
    bits.Words[0] = value;
    return UnpackMaskedBits(bits, mask, kAllChannels);
}

BOOL ResolveBusMask(const ITriggerBusList& buses, const char* name, ChannelMask& mask)
{
    const CString text(name ? name : "");
    if (FindBus(buses, text, mask)) return TRUE;
    const int open = text.Find('[');
    if (open < 0 || text.Find(']', open) < 0) return FALSE;
    ChannelMask bus;
    int channel = 0;
    if (!FindBus(buses, text.Left(open), bus) || !ReadChannelIndex(text.Mid(open + 1), channel)) return FALSE;
    // The k-th channel of the bus is where bit k of a bus value is deposited.
    ChannelMask single;
    single.set(static_cast<size_t>(channel));
    const ChannelMask selected = UnpackMaskedBits(single, bus, kAllChannels);
    if (selected.none()) return FALSE;  // the bus has fewer than k + 1 channels
    mask = selected;
    return TRUE;
}
