// The simulator library's one export: attaches the analyzers named in VYN_SIM_ANALYZERS.
#include <cstdio>
#include <string>
#include <vector>

#include "drivers/sim/QX4100Model.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/QX7134Model.h"
#include "platform/core/Export.h"

namespace {
// Models attached from the environment live as long as the process.
std::vector<std::shared_ptr<vynsim::ISimCaptureModel>>& Attached()
{
    static std::vector<std::shared_ptr<vynsim::ISimCaptureModel>> models;
    return models;
}

std::shared_ptr<vynsim::ISimCaptureModel> AttachModel(const std::string& name, int index)
{
    if (vynsim::CQX5200Model::FindModel(name.c_str())) return vynsim::CQX5200Model::Attach(name.c_str(), index);
    if (name == "QX7134") return vynsim::CQX7134Model::Attach(index);
    return vynsim::CQX4100Model::Attach(name.c_str(), index);
}

std::string KnownModels()
{
    std::string known;
    for (const char* name : vynsim::CQX5200Model::ModelNames())
        known += (known.empty() ? "" : ", ") + std::string(name);
    for (const qx4100::ModelFacts& m : qx4100::kModels)
        known += ", " + std::string(m.name);
    return known + ", QX7134";
}
}  // namespace

// names: comma-separated model names ("QX5532,QX5332"); returns how many were attached. A name
// that is no simulated model is reported on standard error with the names that are.
VYN_EXPORT int VynSimAttach(const char* names)
{
    if (!names) return 0;
    int attached = 0;
    std::string list = names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(start, comma - start);
        start = comma + 1;
        if (!vynsim::CQX5200Model::FindModel(name.c_str()) && !qx4100::FindModel(name.c_str()) && name != "QX7134") {
            std::fprintf(stderr, "VYN_SIM_ANALYZERS: \"%s\" is no simulated analyzer; known models: %s\n", name.c_str(),
                         KnownModels().c_str());
            continue;
        }
        int index = 0;
        for (const auto& m : Attached())
            index += m->DevicePath().rfind("sim-" + name + "-", 0) == 0 ? 1 : 0;
        if (auto model = AttachModel(name, index)) {
            Attached().push_back(model);
            ++attached;
        }
    }
    return attached;
}
