#pragma once
// An 8051 plug-in run on a program's generated bus cycles, its bus setup made as the dialog's OK
// would make it for the buses ALE, PSEN, P0 and P2.
#include <memory>
#include <string>
#include <vector>

#include "Bus8051Plug.h"
#include "plugins/8051/Mcs51Signal.h"

struct Mcs51Run {
    Mcs51Lines lines;
    std::unique_ptr<CEdgeCapture> capture;
    PlugBusArray buses = Mcs51Buses(lines);
    PlugCaptureInfo info;
    C8051Plug plug;
    PlugRowList rows{};

    Mcs51Run()
    {
        info.Buses = &buses;
        info.SampleRate = 1e6f;
        C8051BusSetup& s = plug.Context().setup;
        s.aleMask = buses[0].Mask;
        s.psenMask = buses[1].Mask;
        s.p0Mask = buses[2].Mask;
        s.p2Mask = buses[3].Mask;
        s.outputPosition = 2;
        s.showMachineCode = 1;
        s.showDisassembly = 1;
        s.aleEdgeNumber = 1;
    }
    // The program's instructions in the order executed, from `start`; the capture ends `tail`
    // samples after the last one.
    void Build(const std::vector<Mcs51Executed>& program, LONGLONG tail = 10, LONGLONG start = 8)
    {
        CSignalBuilder signal(kMcs51Channels);
        StartMcs51Bus(signal, lines);
        LONGLONG at = start;
        for (const Mcs51Executed& executed : program)
            at = AddMcs51Instruction(signal, lines, executed, at);
        capture = signal.Build(at + tail);
    }
    BOOL Analyze() { return plug.Analyze(&info, &rows, &capture->Source()); }
    // The texts of result row `row`.
    std::vector<std::string> Texts(int row) const
    {
        std::vector<std::string> texts;
        auto& results = const_cast<C8051Plug&>(plug).GetAnalyzer().Results();
        if (static_cast<size_t>(row) < results.size())
            for (const TextItem& item : results[static_cast<size_t>(row)])
                texts.push_back(item.Text.str());
        return texts;
    }
    const auto& Row(int row) { return plug.GetAnalyzer().Results().at(static_cast<size_t>(row)); }
};

// LJMP 0030H at 0000H, MOV A,#12H at 0030H.
inline std::vector<Mcs51Executed> JumpAndMove() { return {{0x0000, {0x02, 0x00, 0x30}, 2}, {0x0030, {0x74, 0x12}, 1}}; }
