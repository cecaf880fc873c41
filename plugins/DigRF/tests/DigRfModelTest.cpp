// The DigRF decoder against a small model written from the interface's definition: the model
// reads every sample, finds the enable windows and the clock's sampling edges itself and takes
// the fields bit by bit. Both decode the same random traffic.
#include <gtest/gtest.h>

#include <random>

#include "DigRfFixture.h"

namespace {

// The levels of data (bit 0), clock (bit 1) and enable (bit 2) at every sample.
std::vector<int> Samples(PlugCapture& capture)
{
    std::vector<int> levels;
    for (LONGLONG p = 0; p < capture.edges->End(); ++p)
        levels.push_back(static_cast<int>(capture.edges->Source().GetSample(p).Words[0] & 7));
    return levels;
}

struct Edge {
    size_t at;
    bool data, enable;
};

// The clock's rising (or falling) edges with the lines' levels there.
std::vector<Edge> SamplingEdges(const std::vector<int>& s, bool falling)
{
    std::vector<Edge> edges;
    for (size_t p = 1; p < s.size(); ++p) {
        const bool before = (s[p - 1] & 2) != 0, now = (s[p] & 2) != 0;
        if (before != now && now != falling) edges.push_back({p, (s[p] & 1) != 0, (s[p] & 4) != 0});
    }
    return edges;
}

// Enable-high windows [rise, fall).
std::vector<std::pair<size_t, size_t>> Windows(const std::vector<int>& s)
{
    std::vector<std::pair<size_t, size_t>> windows;
    for (size_t p = 1; p < s.size(); ++p) {
        if ((s[p] & 4) && !(s[p - 1] & 4)) windows.push_back({p, s.size()});
        if (!(s[p] & 4) && (s[p - 1] & 4) && !windows.empty()) windows.back().second = p;
    }
    return windows;
}

int Take(const std::vector<Edge>& edges, size_t from, int count, bool fromEnable = false)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 1) | ((fromEnable ? edges[from + i].enable : edges[from + i].data) ? 1 : 0);
    return value;
}

// Control frames: at each enable rise, the read/write bit and the address on the next rising
// edges; a read skips the two wait periods; the data run while enable stays as it is (high for
// a write, low for a read) until the next frame, at most 24 bits.
Fields ModelCtrl(const std::vector<int>& s, int addressBits)
{
    const std::vector<Edge> edges = SamplingEdges(s, false);
    const auto windows = Windows(s);
    Fields fields;
    for (size_t w = 0; w < windows.size(); ++w) {
        const size_t nextFrame = w + 1 < windows.size() ? windows[w + 1].first : s.size();
        size_t e = 0;
        while (edges[e].at < windows[w].first)
            ++e;
        const int read = edges[e].data ? 1 : 0;
        fields.push_back({1, read});
        fields.push_back({2, Take(edges, e + 1, addressBits)});
        e += 1 + static_cast<size_t>(addressBits);
        if (read) {
            fields.push_back({3, 0});
            e += 2;
        }
        int value = 0;
        for (int bit = 0; bit < 24 && e < edges.size() && edges[e].at < nextFrame && edges[e].enable != read; ++bit)
            value = (value << 1) | (edges[e++].data ? 1 : 0);
        fields.push_back({4, value});
    }
    return fields;
}

// Packets: the sampling edges inside each enable window ("Rx X2": groups of eight edges).
std::pair<Fields, Fields> ModelPackets(const std::vector<int>& s, DigRfKind kind, bool falling)
{
    const std::vector<Edge> edges = SamplingEdges(s, falling);
    Fields main, q;
    if (kind == DigRfKind::kRxX2) {
        for (size_t e = 0; e + 8 <= edges.size(); e += 8) {
            main.push_back({6, Take(edges, e, 8)});
            q.push_back({7, Take(edges, e, 8, true)});
        }
        return {main, q};
    }
    for (const auto& [rise, fall] : Windows(s)) {
        std::vector<Edge> in;
        for (const Edge& edge : edges)
            if (edge.at >= rise && edge.at < fall) in.push_back(edge);
        switch (kind) {
        case DigRfKind::kTxBlock: main.push_back({5, Take(in, 0, 4)}); break;
        case DigRfKind::kTxStream: {
            int value = 0;
            for (size_t e = 0; e < 96; e += 24)
                value = (value << 1) | (in[e].data ? 1 : 0);
            main.push_back({5, value});
            break;
        }
        case DigRfKind::kRxX1: {
            int i = 0, qv = 0;
            for (size_t e = 0; e < 16; ++e)
                (e % 2 == 0 ? i : qv) = ((e % 2 == 0 ? i : qv) << 1) | (in[e].data ? 1 : 0);
            main.push_back({6, i});
            q.push_back({7, qv});
            break;
        }
        case DigRfKind::kRx16:
            main.push_back({6, Take(in, 0, 16)});
            q.push_back({7, Take(in, 16, 16)});
            break;
        case DigRfKind::kRxX2: break;
        }
    }
    return {main, q};
}

TEST(DigRfModel, ControlFramesAgree)
{
    std::mt19937 random(30);
    for (int addressBits : {1, 7, 13, 24}) {
        DigRfTiming timing;
        timing.addressBits = addressBits;
        timing.dataBits = 1 + static_cast<int>(random() % 24);
        timing.halfPeriod = 2 + static_cast<LONGLONG>(random() % 5);
        std::vector<DigRfFrame> frames;
        for (int i = 0; i < 20; ++i)
            frames.push_back({random() % 2 == 1, static_cast<unsigned>(random() % (1u << addressBits)),
                              static_cast<unsigned>(random() % (1u << timing.dataBits))});
        PlugCapture capture(CtrlCapture(frames, timing), 3);
        CDigRfPlug plug;
        plug.GetSettings().addressLength = addressBits;
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        EXPECT_EQ(FieldsOf(plug.Decoder().mainItems), ModelCtrl(Samples(capture), addressBits))
            << addressBits << "-bit addresses, " << timing.dataBits << "-bit data";
    }
}

TEST(DigRfModel, PacketsAgree)
{
    std::mt19937 random(31);
    for (DigRfKind kind :
         {DigRfKind::kTxStream, DigRfKind::kTxBlock, DigRfKind::kRxX1, DigRfKind::kRxX2, DigRfKind::kRx16}) {
        for (bool falling : {false, true}) {
            DigRfTiming timing;
            timing.fallingEdge = falling;
            timing.halfPeriod = 1 + static_cast<LONGLONG>(random() % 4);
            std::vector<DigRfPacket> packets;
            for (int i = 0; i < 12; ++i)
                packets.push_back(
                    {static_cast<unsigned>(random() % 0x10000), static_cast<unsigned>(random() % 0x10000)});
            if (kind == DigRfKind::kTxStream || kind == DigRfKind::kTxBlock)
                for (DigRfPacket& p : packets)
                    p.i &= 0xF;
            if (kind == DigRfKind::kRxX1 || kind == DigRfKind::kRxX2)
                for (DigRfPacket& p : packets)
                    p.i &= 0xFF, p.q &= 0xFF;
            CSignalBuilder signal(3);
            const LONGLONG end = AddDigRfPackets(signal, {}, timing, kind, packets, 0);
            PlugCapture capture(signal.Build(end), 3);
            CDigRfPlug plug;
            CDigRfSettings& s = plug.GetSettings();
            s.decodeType = kDigRfRxTx;
            s.packetKind = static_cast<int>(kind);
            s.triggerEdge = falling ? kDigRfFalling : kDigRfRising;
            PlugRowList rows{};
            ASSERT_TRUE(capture.Analyze(plug, rows));
            const auto [main, q] = ModelPackets(Samples(capture), kind, falling);
            EXPECT_EQ(FieldsOf(plug.Decoder().mainItems), main) << static_cast<int>(kind) << " " << falling;
            EXPECT_EQ(FieldsOf(plug.Decoder().qItems), q) << static_cast<int>(kind) << " " << falling;
            EXPECT_EQ(main.size(), packets.size());
        }
    }
}

}  // namespace
