#pragma once
// The reconstructed program as files: the listing lines of a decode run in address order (each
// address once, optionally with NOP lines over the gaps), their TXT listing and their code image.
#include <map>

#include "Mcs51.h"

// The export set: a copy of the run's first line at each decoded address, ascending; with
// nopFill, NOP lines (00H) from address 0 and between instructions that leave a gap; then the
// lines at recorded jump targets labelled.
void BuildExportListing(C8051InstructionSet& run, const std::map<uint16_t, int>& codeAddresses, bool nopFill,
                        C8051InstructionSet* exported);
// "label<TAB><TAB>MNEMONIC<TAB>op1[,op2][,op3]" CR LF a line, upper case.
CString ListingText(C8051InstructionSet& exported);
// Every line's code bytes in listing order.
CString ListingImage(C8051InstructionSet& exported);
