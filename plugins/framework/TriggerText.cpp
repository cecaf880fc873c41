#include "framework/TriggerText.h"

std::string FormatStepLabel(const std::string& label, int index) { return label + "_" + std::to_string(index); }

std::string FormatStepLabel0(const std::string& label) { return FormatStepLabel(label, 0); }

std::string IfClause(const std::string& condition) { return " : if( " + condition + " )"; }

std::string BranchClause(const std::string& thenActions, const std::string& thenTarget, const std::string& elseActions,
                         const std::string& elseTarget)
{
    return "{" + thenActions + "goto " + thenTarget + ";} else {" + elseActions + "goto " + elseTarget + ";}\r\n";
}

std::string GotoElse(const std::string& thenTarget, const std::string& elseTarget)
{
    return BranchClause("", thenTarget, "", elseTarget);
}

std::string DurationCondition(const std::string& a, const std::string& b, int ns)
{
    return a + b + std::to_string(ns) + "ns";
}

std::string TimeWindowCondition(int lowNs, int highNs)
{
    return std::to_string(lowNs) + "ns<time<" + std::to_string(highNs) + "ns";
}

std::string JoinSpaced(const std::string& a, const std::string& b) { return " " + a + " " + b; }

std::string JoinSpaced3(const std::string& a, const std::string& b, const std::string& c)
{
    return a + " " + b + " " + c;
}

std::string PrefixSpace(const std::string& a) { return " " + a; }

std::string JoinNameIndex(const std::string& a, const std::string& b, int n) { return a + b + std::to_string(n); }

std::string MemberAction(const std::string& object, const std::string& member) { return object + "." + member + ";"; }

std::string DurationStep(const std::string& label, const std::string& bus, int ns, const std::string& actions,
                         const std::string& target)
{
    return FormatStepLabel0(label) + IfClause(DurationCondition(bus, ">=", ns)) +
           BranchClause(actions, target, "", TriggerKeywords::kSelf);
}

namespace {
bool IsLabelEnd(char c) { return c == ' ' || c == ':' || c == '}' || c == ';'; }
bool IsRunChar(char c) { return c == '_' || (c >= '0' && c <= '9'); }
}  // namespace

std::string StripZeroLabels(const std::string& program)
{
    std::string out;
    out.reserve(program.size());
    std::size_t i = 0;
    while (i < program.size()) {
        if (program[i] != '_' || i + 1 >= program.size() || program[i + 1] != '0') {
            out += program[i++];
            continue;
        }
        std::size_t stop = i;
        while (stop < program.size() && IsRunChar(program[stop]))
            ++stop;
        std::size_t keep = stop;  // one past the last kept character of the run
        if (stop < program.size() && IsLabelEnd(program[stop])) {
            // Drop trailing "_0" pairs, never the whole run's start.
            while (keep >= i + 2 && keep - 2 >= i && program[keep - 1] == '0' && program[keep - 2] == '_')
                keep -= 2;
        }
        out.append(program, i, keep - i);
        i = stop;
    }
    return out;
}
