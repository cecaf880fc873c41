#pragma once
// A 1-Wire plug-in run on a signal built in the test: transactions of reset, presence and bytes.
#include <memory>
#include <vector>

#include "MonowirePlug.h"
#include "PlugCapture.h"
#include "plugins/shared/OneWireSignal.h"

struct MonowireRun {
    explicit MonowireRun(std::unique_ptr<CEdgeCapture> edges, float rate = 1e6f) : capture(std::move(edges), 1, rate) {}
    BOOL Analyze()
    {
        rows = {};
        return capture.Analyze(plug, rows);
    }
    std::vector<DecodedItem> Items() { return PlugCapture::Items(plug); }
    // "text" of every item, packet boxes as "[packet]".
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const DecodedItem& item : Items())
            texts.push_back(item.text.empty() ? "[packet]" : item.text);
        return texts;
    }
    PlugCapture capture;
    CMonowirePlug plug;
    PlugRowList rows{};
};

// Transactions at standard speed, 1 sample a microsecond (times scale with perUs).
inline std::unique_ptr<CEdgeCapture> OneWireTransactions(const std::vector<std::vector<unsigned>>& transactions,
                                                         double perUs = 1)
{
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, OneWireStandardTiming(), perUs);
    for (const auto& bytes : transactions) {
        line.Reset();
        line.Bytes(bytes);
        line.Idle();
    }
    line.Close();
    return signal.Build(line.Position());
}
