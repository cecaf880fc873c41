#pragma once
// The build of a driver source by its model name, from the source's table of builds.
#include <cstddef>
#include <cstring>

namespace gen1 {

template <typename Model, size_t N>
const Model* FindByName(const Model (&models)[N], const char* name)
{
    for (const Model& m : models)
        if (name && std::strcmp(m.name, name) == 0) return &m;
    return nullptr;
}

}  // namespace gen1
