// The trigger language as the simulated second-generation analyzers read and run it: texts the
// reader refuses (with where and why), and how a step waits for and decides its condition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/sim/gen2/TextTriggerMachine.h"
#include "drivers/sim/gen2/TriggerLanguage.h"

namespace {

using vynsim::textlang::ParseTriggerText;

// Messages are compared in full, so rewording one in the reader means changing it here too.
TEST(Gen2TriggerLanguage, RefusesWhatItCannotRunAndSaysWhere)
{
    // A text holding only a comment is refused like an empty one, since neither leaves a step to
    // read. The two X==1 texts show that a bus must be declared before use: undeclared, X is
    // refused as a condition; declared as 0x1, it is accepted and the reader gets as far as the
    // action counter[0].up.
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "the text holds no step"},
        {"//PLUG/DigRF/CLK(1);DATA(2);CS(4);LEN(7);MOD(0);TDATA(5);TFRAME(0);\r\n", "the text holds no step"},
        {"step0: goto trigger;", "line 1: \"if\" expected, \"goto\" found"},
        {"step0:if(bus[1] goes up){goto trigger;}", "line 1: a value expected, \"up\" found"},
        {"step0:if(true){goto step1;}", "line 1: no step is labelled step1"},
        {"step0:if(true){goto next;}", "line 1: \"next\" after the last step"},
        {"step0:if(X==1){goto trigger;}", "line 1: a condition expected, \"X\" found"},
        {"bus X = 0x1;\r\nstep0:if(X==1){counter[0].up;goto trigger;}", "counter[0].up is no action"},
        {"step0:if(bus[1]==1 lasts time>){goto trigger;}", "line 1: a time expected, \")\" found"},
        {"step0:if(true){goto trigger;}\r\nstep0:if(true){goto trigger;}", "the label step0 is given twice"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseTriggerText(c.text, &why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

// The sample (counted from 0) at which the program fires on the samples, 10 ns apart; -1: never.
int FiresAt(const char* text, const std::vector<uint32_t>& samples)
{
    std::string why;
    const auto program = ParseTriggerText(text, &why);
    EXPECT_TRUE(program) << text << ": " << why;
    // The expectation above records a failure without stopping, so the empty result must not be
    // dereferenced below. -2 differs from every expected index in the table, including the -1 for
    // a program that never fires.
    if (!program) return -2;
    vynsim::CTextTriggerMachine machine(*program);
    // The index also sets the clock: sample 3 is handed over at 30 ns. The first firing ends the
    // run, so the samples after it have no effect.
    for (size_t i = 0; i < samples.size(); ++i)
        if (machine.Fires(samples[i], 10 * i)) return int(i);
    return -1;
}

// Samples are channel words: with masks 1 and 2, sample value 3 has both channels high and 2 only
// the second. In the counter case the timer starts at 10 ns and fires at 50 ns, so the second
// start, at 30 ns, must not restart it.
TEST(Gen2TriggerLanguage, StepsWaitForTheirEdgesAndDecideLevelsAtOnce)
{
    // The time cases follow from 10 ns per sample. For time>30ns the level begins at 10 ns; at
    // sample 4 it has lasted exactly 30 ns, which is not enough, so sample 5 fires. For time<30ns
    // the first run lasts 40 ns and is passed over, while the second, from 50 to 70 ns, fires at
    // its end. In the window case the low runs last 10, 40 and 30 ns, and only the last fits. A
    // delay keeps counting after its level has gone: seen at 10 ns, it fires at 30 ns.
    const struct {
        const char* what;
        const char* text;
        std::vector<uint32_t> samples;
        int firesAt;
    } cases[] = {
        {"an edge present at the arming is not one", "step0:if(bus[1] goes high){goto trigger;}", {1, 1, 0, 1}, 3},
        {"a level holds at the arming", "step0:if(bus[1]==1){goto trigger;}", {1, 0}, 0},
        {"the edge, then the level of the other bus at it",
         "bus A = 1; bus B = 2;\r\ns : if( A goes low && B==1 ){goto trigger;} else {goto s;}",
         {1, 0, 1, 3, 2},
         4},
        {"a level test after an edge reads the edge's sample",
         "bus A = 1; bus B = 2;\r\ne : if( A goes high ){goto next;} else {goto self;}\r\n"
         "l : if( B==1 ){goto trigger;} else {goto e;}",
         {0, 1, 0, 3},
         3},
        {"one edge is not taken by two steps",
         "a : if( bus[1] goes high ){goto next;}\r\nb : if( bus[1] goes high ){goto trigger;}",
         {0, 1, 1, 0, 1},
         4},
        {"an && chain ending in changed waits for a change",
         "bus C = 1; bus D = 2;\r\nx : if( C==1 && D==0 changed ){goto trigger;} else {goto x;}",
         {3, 3, 1},
         2},
        {"lasts time>T holds once the level has lasted T",
         "step0:if(bus[1]==1 lasts time>30ns){goto trigger;}",
         {0, 1, 1, 1, 1, 1},
         5},
        {"lasts time<T holds where the level ends in time",
         "step0:if(bus[1]==1 lasts time<30ns){goto trigger;}",
         {1, 1, 1, 1, 0, 1, 1, 0},
         7},
        {"a window holds where the level ends within it",
         "step0:if(bus[1]==0 lasts 15ns<time<35ns){goto trigger;}",
         {1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1},
         11},
        {"delay: T after the level is seen", "step0:if(bus[1]==1 delay 20ns){goto trigger;}", {0, 1, 0, 0, 0}, 3},
        {"pdelay: T after the level ends", "step0:if(bus[1]==1 pdelay 20ns){goto trigger;}", {1, 1, 0, 0, 0, 0}, 4},
        {"occurs: the level's third arrival",
         "step0:if(bus[1]==1 occurs 3 times){goto trigger;}",
         {1, 0, 1, 1, 0, 1},
         5},
        {"the counter and the timer",
         "a:if(bus[1] goes high){counter[0].inc; timer[0].start;goto next;}else{goto a;}\r\n"
         "b:if(counter[0] >= 2){goto next;}else{goto a;}\r\n"
         "c:if(timer[0] >= 40 ns){goto trigger;}else{goto c;}",
         {0, 1, 0, 1, 1, 1, 1, 1, 1},
         5},
        {"present: the patterns at successive clock edges",
         "bus S = 1; bus C = 2;\r\ns0: if(S present \"1 0 1\" sync C goes high) {goto trigger;} else {goto s0;}",
         {0, 2, 0, 3, 1, 2, 0, 3},
         7},
        {"declarations joined by ';' and a data name for the edge (FlexRay's form)",
         "bus  TxEN = 0x02;data Edge = low;Step0: if(TxEN goes Edge){goto trigger;}",
         {2, 3, 1},
         2},
        {"channel patterns named by data declarations (SHT11's form)",
         "bus Clockline = 0x1;\r\nbus DATBUS = 0x2;\r\nbus ALLBUS = 0x3;\r\n"
         "data C0D0 = mask(ALLBUS,0x00);\r\ndata C1D0 = mask(ALLBUS,0x1);\r\ndata C1D1 = mask(ALLBUS,0x3);\r\n"
         "step0: if(ALLBUS == C1D1 changed){goto next;}else{goto self;}\r\n"
         "step1: if(ALLBUS == C1D0 changed){goto next;}else{goto step0;}\r\n"
         "step2: if(ALLBUS == C0D0 changed){goto trigger;}else{goto step0;}\r\n",
         {0, 3, 1, 0},
         3},
        {"external never fires here", "step0:if(true){goto external;}", {0, 1}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FiresAt(c.text, c.samples), c.firesAt) << c.what;
}

}  // namespace
