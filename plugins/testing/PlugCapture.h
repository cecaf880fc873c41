#pragma once
// A plug-in run on a capture of the test's own: the capture with one bus per channel, the capture
// info the host would pass, Analyze, and the decoded items as the tool exports list them.
#include <memory>
#include <string>
#include <vector>

#include "EdgeCapture.h"
#include "PlugToolAccess.h"
#include "framework/KitPlug.h"

struct ListedItem {
    int row = 0;
    int type = 0;
    int value = 0;
    LONGLONG start = 0;
    LONGLONG end = 0;
    std::string text;
    bool operator==(const ListedItem&) const = default;
};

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
    static std::vector<ListedItem> Items(IPlugToolAccess& plug)
    {
        std::vector<ListedItem> items;
        plug.ListItems(
            [](void* context, int row, int type, int value, LONGLONG start, LONGLONG end, const char* text) {
                static_cast<std::vector<ListedItem>*>(context)->push_back({row, type, value, start, end, text});
            },
            &items);
        return items;
    }

    std::unique_ptr<CEdgeCapture> edges;
    PlugBusArray buses;
    PlugCaptureInfo info;
};
