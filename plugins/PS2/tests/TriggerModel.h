#pragma once
// A model of the analyzer running a trigger program of the PS2 plug-in's form on a capture, one
// sample at a time: the current step is evaluated at each sample and its branch taken for the
// next. Conditions: "BUS == high|low" (the level now), "... lasts time>Nns" (the level has held
// for more than N ns up to now), "BUS goes high|low" (it changed to that level at this sample),
// "Data==0|1" and "true". Targets: a label, "next", "self", "trigger".
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "EdgeCapture.h"

class CTriggerModel {
public:
    CTriggerModel(const std::string& program, CEdgeCapture& capture, double sampleRate)
        : m_source(capture.Source()),
          m_rate(sampleRate)
    {
        const std::regex bus(R"(bus (\w+) =0x([0-9a-f]+);)");
        const std::regex step(R"((\w+) : if\( (.*) \)\{goto (\w+);\} else \{goto (\w+);\})");
        std::stringstream lines(program);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, bus)) m_masks[m[1]] = std::stoul(m[2], nullptr, 16);
            if (std::regex_search(line, m, step)) m_steps.push_back({m[1], m[2], m[3], m[4]});
        }
    }

    size_t StepCount() const { return m_steps.size(); }

    // Runs from the step `label` at `from`; the sample at which it reaches trigger, or -1. Every
    // evaluation of a step whose label is in `watch` is noted in `seen` (label, sample).
    LONGLONG Run(const std::string& label, LONGLONG from, const std::vector<std::string>& watch = {},
                 std::vector<std::pair<std::string, LONGLONG>>* seen = nullptr)
    {
        size_t current = Index(label);
        const LONGLONG end = m_source.GetEnd();
        for (LONGLONG at = from; at < end && current < m_steps.size(); ++at) {
            const Step& s = m_steps[current];
            if (seen != nullptr)
                for (const std::string& w : watch)
                    if (w == s.label) seen->push_back({s.label, at});
            const std::string& target = Holds(s.condition, at) ? s.then : s.otherwise;
            if (target == "trigger") return at;
            current = target == "next" ? current + 1 : target == "self" ? current : Index(target);
        }
        return -1;
    }

private:
    struct Step {
        std::string label, condition, then, otherwise;
    };

    size_t Index(const std::string& label) const
    {
        for (size_t i = 0; i < m_steps.size(); ++i)
            if (m_steps[i].label == label) return i;
        return m_steps.size();
    }
    bool Level(const std::string& bus, LONGLONG at) { return (m_source.GetSample(at).Words[0] & m_masks.at(bus)) != 0; }
    bool Holds(const std::string& condition, LONGLONG at)
    {
        std::smatch m;
        if (condition == "true") return true;
        if (std::regex_match(condition, m, std::regex(R"((\w+)==([01]))"))) return Level(m[1], at) == (m[2] == "1");
        if (std::regex_match(condition, m, std::regex(R"((\w+) goes (high|low))")))
            return at > 0 && Level(m[1], at) == (m[2] == "high") && Level(m[1], at - 1) != (m[2] == "high");
        if (std::regex_match(condition, m, std::regex(R"((\w+) == (high|low)( lasts time>(\d+)ns)?)"))) {
            const bool level = m[2] == "high";
            if (Level(m[1], at) != level) return false;
            if (!m[3].matched) return true;
            LONGLONG since = at;
            while (since > 0 && Level(m[1], since - 1) == level)
                --since;
            return static_cast<double>(at - since) * 1e9 / m_rate > std::stod(m[4]);
        }
        ADD_FAILURE() << "the model does not know the condition " << condition;
        return false;
    }

    ISampleSource& m_source;
    double m_rate;
    std::map<std::string, unsigned long> m_masks;
    std::vector<Step> m_steps;
};
