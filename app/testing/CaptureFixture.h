#pragma once
// A small capture over one 32-channel group (tests and benchmarks), given as runs: the source the export and search
// tests work through, with answers worked out by hand.
#include <memory>
#include <vector>

#include "BusDef.h"
#include "CompositeSource.h"
#include "tests/FakeGroupData.h"

struct SmallCapture {
    SmallCapture(std::vector<FakeGroupData::Run> runs, LONGLONG end)
        : group(std::make_unique<FakeGroupData>(std::move(runs), end))
    {
        CGetData* parts[] = {group.get()};
        source.SetParts(parts, 1);
    }

    static BusDef Bus(const char* name, std::initializer_list<int> channels)
    {
        BusDef bus;
        bus.Name = name;
        for (int c : channels)
            bus.Mask.set(static_cast<size_t>(c));
        return bus;
    }

    std::unique_ptr<FakeGroupData> group;
    CCompositeSource source;
};
