/*
 * Turns a decode run into a listing in address order, and that listing into text and bytes.
 * BuildExportListing copies lines into a second instruction set, so filler and labels do not alter
 * the run, and the other two functions only read that set. Labels depend on jump targets recorded
 * while operands were formatted, so the run must be complete first.
 */
#include "Listing.h"

namespace {
constexpr uint8_t kNopOpcode = 0x00;

void AddNopLines(C8051InstructionSet& set, uint32_t from, uint32_t to)
{
    for (uint32_t address = from; address < to; ++address) {
        set.Disassemble(kNopOpcode, address);
        set.AppendCodeBytes({kNopOpcode});
    }
}
}  // namespace

void BuildExportListing(C8051InstructionSet& run, const std::map<uint16_t, int>& codeAddresses, bool nopFill,
                        C8051InstructionSet* exported)
{
    uint32_t previous = 0, previousLength = 0;
    bool first = true;
    for (const auto& [address, index] : codeAddresses) {
        // A skipped entry leaves the previous address and length alone, so nopFill treats its
        // place as part of the gap.
        if (index < 0 || static_cast<size_t>(index) >= run.Lines().size()) continue;
        if (nopFill) {
            // From address 0 before the first instruction; after that only where the previous
            // instruction leaves a gap (one that begins inside the previous one gets no fill).
            if (first && address > 0) AddNopLines(*exported, 0, address);
            // A 3-byte instruction at 0000H followed by one at 0030H gets 45 NOP lines, 0003H to
            // 002FH.
            if (!first && address > previous + previousLength)
                AddNopLines(*exported, previous + previousLength, address);
        }
        const C8051ListingLine& line = *run.Lines()[static_cast<size_t>(index)];
        exported->Lines().push_back(std::make_unique<C8051ListingLine>(line));
        previous = address;
        previousLength = line.length;
        first = false;
    }
    exported->MarkJumpTargets();
}

CString ListingText(C8051InstructionSet& exported)
{
    std::string text;
    for (const auto& line : exported.Lines()) {
        text += line->label.str() + "\t\t" + line->mnemonicText.str() + "\t" + line->operands[0].str();
        for (int i = 1; i < 3; ++i)
            if (!line->operands[i].IsEmpty()) text += "," + line->operands[i].str();
        text += "\r\n";
    }
    CString listing(std::move(text));
    // Applied to labels and operands alike, so T0b20 becomes T0B20 in both places and they still
    // match.
    listing.MakeUpper();
    return listing;
}

CString ListingImage(C8051InstructionSet& exported)
{
    std::string bytes;
    for (const auto& line : exported.Lines())
        bytes.append(line->codeBytes.begin(), line->codeBytes.end());
    return CString(std::move(bytes));
}
