// The simulator library's one export: attaches the analyzers named in VYN_SIM_ANALYZERS.
#include <cstdio>
#include <string>
#include <vector>

#include "drivers/sim/QX4100Model.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/QX7134Model.h"
#include "drivers/sim/gen2/Gen2Model.h"
#include "drivers/sim/qxk4164/Qxk4164CaptureModel.h"
#include "platform/core/Export.h"

namespace {
// A model attached from the environment; it lives as long as the process.
struct AttachedModel {
    std::string path;
    // Type-erased so that models of unrelated classes fit one list; the shared_ptr still destroys
    // each as its own type. Null means nothing was attached.
    std::shared_ptr<void> model;
};

std::vector<AttachedModel>& Attached()
{
    static std::vector<AttachedModel> models;
    return models;
}

bool IsGen2(const std::string& name) { return name == "QXK8322A" || name == "QX8351"; }

// Keep in step with AttachModel, which tests for the other families and hands whatever remains to
// CQX4100Model.
bool IsKnown(const std::string& name)
{
    return vynsim::CQX5200Model::FindModel(name.c_str()) || vynsim::qx4100wire::FindBuild(name.c_str()) ||
           name == "QX7134" || IsGen2(name) || name == "QXK4164";
}

template <class Model>
AttachedModel Keep(std::shared_ptr<Model> model)
{
    // The path is read here, while the model's type is still known; a null model gives an empty
    // entry.
    return model ? AttachedModel{model->DevicePath(), model} : AttachedModel{};
}

AttachedModel AttachModel(const std::string& name, int index)
{
    if (vynsim::CQX5200Model::FindModel(name.c_str())) return Keep(vynsim::CQX5200Model::Attach(name.c_str(), index));
    if (name == "QX7134") return Keep(vynsim::CQX7134Model::Attach(index));
    if (name == "QXK4164") return Keep(sim::CQxk4164CaptureModel::Attach("sim-QXK4164-" + std::to_string(index)));
    if (IsGen2(name))
        return Keep(vynsim::CGen2Model::Attach(
            name == "QXK8322A" ? vynsim::Gen2Board::QXK8322A : vynsim::Gen2Board::QX8351, index));
    return Keep(vynsim::CQX4100Model::Attach(name.c_str(), index));
}

std::string KnownModels()
{
    std::string known;
    for (const char* name : vynsim::CQX5200Model::ModelNames())
        known += (known.empty() ? "" : ", ") + std::string(name);
    for (const vynsim::qx4100wire::Build& m : vynsim::qx4100wire::kBuilds)
        known += ", " + std::string(m.name);
    // These names are written out by hand, so a model added to IsKnown outside the two tables must
    // be added here too.
    return known + ", QX7134, QXK8322A, QX8351, QXK4164";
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
    // With "QX5532,QX5332" (13 characters) start goes 0, 7, 14 and the loop ends; start equal to
    // the size still yields one last, empty name.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(start, comma - start);
        // Moved on before the check, since the continue below would otherwise repeat the same name
        // forever.
        start = comma + 1;
        if (!IsKnown(name)) {
            std::fprintf(stderr, "VYN_SIM_ANALYZERS: \"%s\" is no simulated analyzer; known models: %s\n", name.c_str(),
                         KnownModels().c_str());
            continue;
        }
        int index = 0;
        // Counts the models of this name already attached, by earlier calls too: with
        // "sim-QX7134-0" in the list, the next QX7134 gets index 1. The closing dash keeps out
        // longer names that begin alike.
        for (const auto& m : Attached())
            index += m.path.rfind("sim-" + name + "-", 0) == 0 ? 1 : 0;
        if (AttachedModel model = AttachModel(name, index); model.model) {
            Attached().push_back(std::move(model));
            ++attached;
        }
    }
    return attached;
}
