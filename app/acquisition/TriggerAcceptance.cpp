#include "acquisition/TriggerAcceptance.h"

#include <algorithm>

#include "ILogicDevice.h"
#include "acquisition/TriggerTimeConversion.h"
#include "devices/DeviceHolder.h"
#include "document/DocumentStrings.h"
#include "document/VynTraceDoc.h"
#include "platform/core/Trace.h"
#include "trigger/TriggerRecords.h"

std::vector<TriggerStep> StepsForAnalyzer(CVynTraceDoc& doc, const TriggerStep* steps, int count)
{
    count = std::clamp(count, 0, kTriggerTableSize);
    std::vector<TriggerStep> table(steps, steps + count);
    if (doc.DeviceHolder() && CountsTimersInSamples(doc.DeviceHolder()->Name()))
        ConvertTimerCounts(table, doc.RunState().sampleRate.load());
    return table;
}

namespace {

// The first channel a step compares that the analyzer does not have, or -1: a comparison with a
// channel that is not there never holds as meant (it reads a level no signal drives).
int FirstAbsentChannel(const TriggerStep* steps, int count, int channels)
{
    for (int i = 0; i < std::clamp(count, 0, kTriggerTableSize); ++i)
        for (int c = std::max(channels, 0); c < int(ChannelMask::kChannels); ++c)
            if ((steps[i].Mask.Words[c / ChannelMask::kChannelsPerWord] >> (c % ChannelMask::kChannelsPerWord)) & 1u)
                return c;
    return -1;
}

}  // namespace

CString AnalyzerTriggerRefusal(CVynTraceDoc& doc, const TriggerStep* steps, int count, const char* text)
{
    CDeviceHolder* holder = doc.DeviceHolder();
    if (!holder || !holder->Device()) return CString();
    // What the driver told of itself when the document took it: whether it takes trigger text
    // does not change over a device's life.
    const DeviceInfo info = doc.RunState().GetDeviceInfo();
    const CString& model = holder->Name();
    CString why;
    if (info.Flags & kDeviceFlagTrigString) {
        if (text == nullptr || text[0] == '\0')
            why.Format(DocumentString(IDS_TRIGGER_NOT_AS_TEXT), model.GetString());
        else
            why = holder->TriggerTextRefusal(text);
    } else if (count < 1) {
        why.Format(DocumentString(IDS_TRIGGER_ONLY_AS_TEXT), model.GetString(), model.GetString());
    } else if (const int absent = FirstAbsentChannel(steps, count, doc.ChannelCount()); absent >= 0) {
        why.Format(DocumentString(IDS_TRIGGER_CHANNEL_ABSENT), model.GetString(), doc.ChannelCount(), absent);
    } else {
        why = holder->TriggerRefusal(StepsForAnalyzer(doc, steps, count));
        // No analyzer's steps follow a queue that starts again inside itself past a break.
        if (why.IsEmpty() && QueueStartsAgainInside(QueueValuesOf(steps, count)))
            why.Format(DocumentString(IDS_TRIGGER_QUEUE_STARTS_INSIDE), model.GetString());
    }
    if (!why.IsEmpty()) VYN_TRACE("acquisition", "%s cannot take the trigger: %s", model.GetString(), why.GetString());
    return why;
}
