/*
 * Turns a text of I2C transactions into decoded items that a test can compare. I2cCapture
 * synthesises the edges, IICDecoded takes ownership of them and runs the whole decode in its
 * constructor, and TypeValues flattens a timeline without its idle items. The core is given its
 * bus indexes first, then loads the buses, then decodes.
 */
#pragma once
// A two-wire capture on SCL 0 and SDA 1 decoded by CIICBusCore, and its items as (type, value).
#include <memory>
#include <utility>
#include <vector>

#include "I2cSynth.h"
#include "IICBusCore.h"

using TypeValue = std::pair<int, int>;

inline std::vector<TypeValue> TypeValues(const ResultTimeline& timeline)
{
    std::vector<TypeValue> items;
    for (const ResultItem& item : timeline)
        if (item.type != kIdleItemType) items.emplace_back(item.type, item.value);
    return items;
}

struct IICDecoded {
    std::unique_ptr<CEdgeCapture> capture;
    PlugBusArray buses = OneBusPerChannel(2);
    CIICBusCore core;
    int framesOffered = 0;

    explicit IICDecoded(std::unique_ptr<CEdgeCapture> edges, IICDecodeOptions options = {},
                        IICFrameCheck check = PublishFrameAsRead)
        : capture(std::move(edges))
    {
        DecodeContext context;
        context.buses = &buses;
        context.source = &capture->Source();
        context.end = capture->End();
        core.SetBuses(0, 1);
        core.LoadBuses(context);
        // The count goes up before the check runs, so framesOffered includes frames the check
        // turns down.
        core.Decode(context, options, [&](const ResultTimeline& frame, std::vector<ResultItem>& published) {
            ++framesOffered;
            return check(frame, published);
        });
    }
};

inline std::unique_ptr<CEdgeCapture> I2cCapture(const std::string& text, LONGLONG half = 4)
{
    std::vector<I2cTransaction> transactions;
    std::string why;
    // A text that does not parse gives null, and IICDecoded dereferences its capture at once, so
    // test the pointer first.
    if (!ParseI2cTransactions(text, &transactions, &why)) return nullptr;
    CSignalBuilder signal(2);
    const LONGLONG end = AddI2cTransactions(signal, {0, 1}, transactions, half, 0);
    return signal.Build(end);
}
