#pragma once
// A plug-in run on a capture of the test's own: the capture with one bus per channel, the capture
// info the host would pass, Analyze, and the decoded items as the tool exports list them.
#include <memory>
#include <string>
#include <vector>

#include "DecodedItem.h"
#include "EdgeCapture.h"
#include "PlugToolAccess.h"
#include "framework/KitPlug.h"

struct PlugCapture {
    explicit PlugCapture(std::unique_ptr<CEdgeCapture> capture, int channels, float sampleRate = 1e6f)
        : edges(std::move(capture)),
          buses(OneBusPerChannel(channels))
    {
        info.Buses = &buses;
        info.SampleRate = sampleRate;
    }
    // Applies the plug-in's settings and analyzes the capture.
    template <class Plug>
    BOOL Analyze(Plug& plug, PlugRowList& rows)
    {
        plug.ApplySettings();
        return plug.Analyze(&info, &rows, &edges->Source());
    }
    // Every item of every row as the plug-in lists it for tools.
    static std::vector<DecodedItem> Items(IPlugToolAccess& plug)
    {
        std::vector<DecodedItem> items;
        plug.ListItems(
            [](void* context, int row, int type, int value, LONGLONG start, LONGLONG end, const char* text) {
                static_cast<std::vector<DecodedItem>*>(context)->push_back({row, type, value, start, end, text});
            },
            &items);
        return items;
    }

    std::unique_ptr<CEdgeCapture> edges;
    PlugBusArray buses;
    PlugCaptureInfo info;
};
