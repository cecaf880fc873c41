#pragma once
// A large capture document (.wvx) for the benchmarks: a document on the QX5532 driver (no analyzer
// needed) whose store is filled directly with 16,777,216 runs of 1 to 7 samples (about 67 M
// samples, 201 MB), saved to a file of this process's own.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "DeviceHolder.h"
#include "RunDataManager.h"
#include "StubWavePane.h"
#include "VynTraceDoc.h"

namespace vynbench {

inline constexpr size_t kLargeCaptureRuns = size_t{1} << 24;

// A name of this process's own, so that two runs side by side never write the same file.
inline std::string BenchPath(const char* name)
{
    const std::string unique = std::string(name) + "-" + std::to_string(::getpid());
    return (std::filesystem::temp_directory_path() / unique).string();
}

struct LargeCapture {
    LargeCapture()
    {
        doc.SetDisplay(&display);
        doc.TakeDeviceHolder(std::make_unique<CDeviceHolder>("QX5532"));
        if (!doc.Device()) return;
        doc.LoadDefaultBuses();
        gen1::SampleRuns runs;
        runs.values.resize(kLargeCaptureRuns);
        runs.ends.resize(kLargeCaptureRuns + 1);
        for (size_t i = 0; i < kLargeCaptureRuns; ++i) {
            runs.values[i] = static_cast<uint32_t>(i * 2654435761u);
            runs.ends[i + 1] = runs.ends[i] + 1 + (i % 7);
        }
        // The driver's own store, reached as the driver keeps it.
        static_cast<CRunDataManager*>(doc.SampleSource().GetPart(0))->Replace(std::move(runs), 0);
        path = BenchPath("vyn-bench-capture") + ".wvx";
        doc.OnSaveDocument(path.c_str());
        bytes = std::filesystem::file_size(path);
    }
    ~LargeCapture()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    LargeCapture(const LargeCapture&) = delete;
    LargeCapture& operator=(const LargeCapture&) = delete;

    vyn::testing::StubWavePane display;
    CVynTraceDoc doc;
    std::string path;
    size_t bytes = 0;
};

}  // namespace vynbench
