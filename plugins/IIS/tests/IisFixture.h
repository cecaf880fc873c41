/*
 * Takes a test from words to decoded results in two steps. GenerateIis builds the capture and
 * writes the generator's settings into the plug-in; AnalyzeIis then decodes with that same plug-in
 * and copies the results out. A test that wants another alignment or length changes the plug-in's
 * settings between the two calls.
 */
#pragma once
// A CIisPlug over the IIS generator's capture (SCK 0, WS 1, SD 2, the plug-in's default buses),
// with the settings the generator's options imply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IisPlug.h"
#include "PlugCapture.h"
#include "SignalGenerators.h"

struct IisRun {
    std::vector<ResultItem> words, high, low;
    BOOL analyzed = FALSE;
    int rows = 0;
};

inline std::unique_ptr<PlugCapture> GenerateIis(const std::string& words,
                                                const std::vector<std::pair<std::string, std::string>>& options,
                                                CIisPlug& plug)
{
    GeneratorArguments arguments;
    for (const auto& [name, value] : options)
        arguments.Set(name, value);
    GeneratedSignal signal;
    std::string why;
    // Failure is reported here and null returned, so a caller checks the pointer before using it.
    if (!FindSignalGenerator("iis")->make(words, arguments, &signal, &why)) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    CString refused;
    // A refused setting fails the test, yet the capture is still returned.
    for (const auto& [field, value] : signal.settings)
        EXPECT_TRUE(CIisSettings::Fields().SetFromText(field.c_str(), value.c_str(), &plug.GetSettings(), &refused));
    return std::make_unique<PlugCapture>(std::move(signal.capture), signal.channels);
}

inline std::vector<ResultItem> Words(const ResultTimeline& timeline)
{
    std::vector<ResultItem> words;
    for (const ResultItem& item : timeline)
        if (item.type != kIdleItemType) words.push_back(item);
    return words;
}

inline IisRun AnalyzeIis(CIisPlug& plug, PlugCapture& capture)
{
    PlugRowList rows{};
    IisRun run;
    run.analyzed = capture.Analyze(plug, rows);
    run.rows = rows.Count;
    // Copied even when the analysis returned false, so tests can check that no words came out.
    run.words = Words(plug.Decoder().words);
    run.high = Words(plug.Decoder().highWords);
    run.low = Words(plug.Decoder().lowWords);
    return run;
}
