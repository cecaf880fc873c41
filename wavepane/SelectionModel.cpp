/*
 * Interprets a selection or pointer position in terms of samples. SelectionRange gives the bounds
 * from which CollectSelectionWords gathers samples, and SelectionText turns those words into
 * trigger conditions for each row. Snapping and the value tip instead ask the source for the
 * changes around one sample, treating an unmoved position as "no change found".
 */
#include "wavepane/SelectionModel.h"

#include <algorithm>

#include "IWaveRow.h"
#include "ScaledValue.h"
#include "wavepane/ValueText.h"

namespace {

constexpr int kTrailingJoiner = 5;  // " and\n" before the final tab

CString LevelText(const WaveSelection& selection, const ChannelMask& channels)
{
    const ChannelMask w0 = selection.words[0] & channels;
    // High means that all the row's channels are set. With a second word, 1 then 0 reads as a
    // falling edge and 0 then 1 as a rising one.
    const bool high = w0 == channels;
    if (selection.wordCount >= 2) {
        const ChannelMask w1 = selection.words[1] & channels;
        if (w0 != w1) return high ? "=Falling Edge and\n\t" : "=Rising Edge and\n\t";
    }
    return high ? "=High and\n\t" : "=Low and\n\t";
}

}  // namespace

void SelectionRange(const TimeBase& base, LONGLONG scroll, int left, int right, LONGLONG sourceEnd, LONGLONG& start,
                    LONGLONG& end)
{
    start = base.PixelsToSamples(scroll + left);
    // sourceEnd is one past the last sample: with 1000 samples, a right edge beyond them gives
    // 999, and a start of 1200 is then pulled back to 999 too.
    end = std::min(base.PixelsToSamples(scroll + right), sourceEnd - 1);
    start = std::min(start, end);
}

void CollectSelectionWords(ISampleSource& source, WaveSelection& selection)
{
    selection.wordCount = 0;
    LONGLONG position = selection.start;
    // Words are stored as the source returns them; SelectionText applies each row's channels
    // later.
    selection.words[selection.wordCount++] = source.GetSample(position);
    while (selection.wordCount < WaveSelection::kMaxWords) {
        const LONGLONG before = position;
        const ChannelMask sample = source.NextChange(&position, selection.mask);
        // A change exactly at the end of the selection still counts; only one beyond it stops the
        // walk.
        if (position == before || position > selection.end) break;
        selection.words[selection.wordCount++] = sample;
    }
}

CString SelectionText(const WaveSelection& selection, const std::vector<SelectedRow>& rows, const CString& widthText)
{
    if (selection.wordCount == 0 || rows.empty()) return {};
    CString text;
    text.Format("Selected Width=%s\n", widthText.GetString());
    text += "Set Quick Trigger /Find=\n\t";
    for (const SelectedRow& row : rows) {
        if (row.kind == kWaveRowPlug) continue;
        if (row.kind == kWaveRowBus && row.channels.count() >= 2) {
            const ChannelMask packed = PackMaskedBits(selection.words[0], row.channels, ChannelMask::kChannels);
            text.AppendFormat("%s=0x%X and\n\t", row.name.GetString(), packed.Words[0]);
        } else {
            text += row.name + LevelText(selection, row.channels);
        }
    }
    // Drop the last joiner: " and" with its line break and tab.
    if (text.GetLength() > kTrailingJoiner + 1 && text.Right(kTrailingJoiner + 1) == " and\n\t")
        text = text.Left(text.GetLength() - kTrailingJoiner - 1) + "\t";
    return text;
}

LONGLONG SnapPosition(ISampleSource& source, const ChannelMask& channels, LONGLONG s, MarkDrag direction)
{
    if (channels.none() || s < 0 || s >= source.GetEnd() || direction == MarkDrag::None) return -1;
    LONGLONG position = s;
    if (direction == MarkDrag::Left) {
        source.PrevChange(&position, channels);
        // The backward search stops on the last sample of the earlier stretch. If that is 49, the
        // mark snaps to 50, where the current stretch begins.
        return position == s ? -1 : position + 1;
    }
    source.NextChange(&position, channels);
    return position == s ? -1 : position;
}

CString ValueTipText(ISampleSource& source, const TimeBase& base, const CString& name, const ChannelMask& channels,
                     LONGLONG s, const CString& widthLabel)
{
    const LONGLONG end = source.GetEnd();
    const ChannelMask value = source.GetSample(s);
    LONGLONG next = s;
    source.NextChange(&next, channels);
    if (next == s) next = end;
    LONGLONG previous = s;
    source.PrevChange(&previous, channels);
    // -1 stands for the sample before the first, so the width below counts from sample 0.
    if (previous == s) previous = -1;
    // Both neighbours lie outside the run: previous 49 and next 80 leave 30 samples, 50 to 79.
    // Without changes on either side the result is the whole capture.
    const double seconds = static_cast<double>(next - previous - 1) / static_cast<double>(base.rate);
    const CString width = FormatScaledValue(seconds, base.noTimeBase ? 1 : 0);
    const ChannelMask packed = PackMaskedBits(value, channels, ChannelMask::kChannels);
    CString hex = FormatHex256(packed);
    // Rounds up to whole hex digits, so 10 channels need 3 and a value of 5 is shown as 005.
    const int digits = (static_cast<int>(channels.count()) + kBitsPerHexDigit - 1) / kBitsPerHexDigit;
    if (hex.GetLength() < digits) hex = CString('0', digits - hex.GetLength()) + hex;
    CString text;
    text.Format("%s=0x%s(%d)\n%s=%s", name.GetString(), hex.GetString(), static_cast<int>(packed.Words[0]),
                widthLabel.GetString(), width.GetString());
    return text;
}
