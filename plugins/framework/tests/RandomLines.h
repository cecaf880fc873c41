#pragma once
// A capture of random levels on some channels, one bus per channel, with the decode context over
// it: the stage for checking a walk against the bus reader.
#include <functional>
#include <memory>
#include <random>

#include "EdgeCapture.h"
#include "framework/BusReader.h"

struct CRandomLines {
    // Channel k changes (or keeps its level) every 1 to gap(k) samples, up to `quiet` samples before
    // the end; a gap of 0 leaves the channel low.
    CRandomLines(int channels, LONGLONG end, LONGLONG quiet, std::mt19937& random,
                 const std::function<unsigned(int channel)>& gap)
        : buses(OneBusPerChannel(channels))
    {
        CSignalBuilder signals(channels);
        for (int channel = 0; channel < channels; ++channel) {
            const unsigned most = gap(channel);
            if (most == 0) continue;
            for (LONGLONG position = 0; position < end - quiet; position += 1 + random() % most)
                signals.Set(channel, position, random() % 2 != 0);
        }
        capture = signals.Build(end);
        info.Buses = &buses;
        context = DecodeContext::From(&info, &capture->Source());
    }
    CRandomLines(const CRandomLines&) = delete;
    CRandomLines& operator=(const CRandomLines&) = delete;

    // The bus of one channel, loaded.
    CBusReader Line(int channel) const
    {
        CBusReader line;
        line.busIndex = channel;
        line.LoadBus(context);
        return line;
    }

    PlugBusArray buses;
    PlugCaptureInfo info;
    std::unique_ptr<CEdgeCapture> capture;
    DecodeContext context;
};
