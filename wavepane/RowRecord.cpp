/*
 * Moves the row records to and from an archive, with one routine per record serving both
 * directions, so the storing and loading branches must keep the same field order. A bus record
 * nests the others: the common row part, the mask, its own fields, then the channel records, whose
 * number follows from the mask.
 */
#include "wavepane/RowRecord.h"

#include "IWaveRow.h"
#include "platform/core/CArchive.h"
#include "wavepane/ValueText.h"

void RowRecord::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        tag = format;
        ar << format << height << name << kind;
        return;
    }
    ar >> tag;
    format = (tag >= 0 && tag < kBusValueFormats) ? tag : kFormatHex;
    ar >> height >> name >> kind;
}

void ChannelRowRecord::Serialize(CArchive& ar)
{
    row.Serialize(ar);
    if (ar.IsStoring())
        ar << static_cast<int>(colour);
    else {
        int value = 0;
        ar >> value;
        colour = static_cast<COLORREF>(value);
    }
}

int BusRowRecord::ChannelRecordCount(const ChannelMask& mask)
{
    const int n = static_cast<int>(mask.count());
    return n > 1 ? n : 0;
}

ChannelRowRecord BusRowRecord::DefaultChannel(const CString& busName, int k)
{
    ChannelRowRecord channel;
    channel.row.kind = kWaveRowChannel;
    channel.row.name.Format("%s[%d]", busName.GetString(), k);
    return channel;
}

void BusRowRecord::Serialize(CArchive& ar)
{
    row.Serialize(ar);
    mask.SerializeChannelMask(ar);
    // On loading, the mask has only just been filled, so this count can't be taken any earlier.
    const int n = ChannelRecordCount(mask);
    if (ar.IsStoring()) {
        ar << expanded << static_cast<int>(colour) << busIndex;
        // Storing resizes the record itself. With 3 channels held and 5 needed, only entries 3 and
        // 4 get defaults, named like "bus[3]".
        const size_t held = channels.size();
        channels.resize(static_cast<size_t>(n));
        for (size_t k = held; k < channels.size(); ++k)
            channels[k] = DefaultChannel(row.name, static_cast<int>(k));
        for (ChannelRowRecord& channel : channels)
            channel.Serialize(ar);
        return;
    }
    int colourValue = 0;
    ar >> expanded >> colourValue >> busIndex;
    colour = static_cast<COLORREF>(colourValue);
    channels.assign(static_cast<size_t>(n), ChannelRowRecord{});
    for (ChannelRowRecord& channel : channels)
        channel.Serialize(ar);
}
