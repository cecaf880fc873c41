#pragma once
// The character reader of an asynchronous line: a character is a start bit (low), its data bits,
// an optional parity bit and its stop bits, whose bits it takes from the runs of the line
// (LevelRuns.h). Characters sent one after another are read from the changes the line's reader
// holds in one loop; a character those do not give (the last before a pause, one broken by a
// glitch) is read step by step, run by run. ReadNextCharacter makes that choice for a reader
// that reads a frame's characters; ReadEveryCharacter reads a whole line's.
#include <algorithm>
#include <cstdint>

#include "framework/LevelRuns.h"

// How a character reader frames an asynchronous character: a start bit (level 0), the data bits,
// an optional parity bit, then the stop bits, which the reader judges itself.
struct CharacterFraming {
    int dataBits = 8;
    bool parity = false;
    int maxStartBits = 0;        // a low run longer than this is a break, not a start bit
    bool bitsInsideRun = false;  // a bit taken from a run ends before the run's last sample
    // A bit inside a run is the nominal length cut to whole samples long: the start bit ends that
    // many samples after its start, the data bits as many a bit before the end of a run reaching
    // over the stop bit (the nominal length counts on from their start otherwise).
    bool wholeSampleBits = false;
    // Each field starts where the one before it ended: the start bit where the line fell, the data
    // bits where the start bit ended, before any glitch the read dropped there (where the run after
    // it begins otherwise).
    bool fieldsAbut = false;
};
// A character's bits as ReadCharacterBits reads them: where its fields begin and end (a field
// ending inside a run ends a whole number of nominal bit lengths after it began), the data bits
// as received (the first in bit 0), the parity bit's level and the run holding the stop bits,
// from the first of them on. afterStart: where the start bit's run ended (the capture end when
// no start bit was found), where a reader may search again after a character that failed.
// firstRun: the run read where the start bit was due when the step-by-step reading failed on it
// (high where a glitch shorter than half a bit was dropped, or low for longer than a start bit).
struct CharacterBits {
    LONGLONG start = 0, startEnd = 0, dataStart = 0, dataEnd = 0, parityStart = 0, parityEnd = 0;
    LONGLONG afterStart = 0;
    unsigned long long data = 0;
    int parityLevel = 0;
    LevelRun stop;
    LevelRun firstRun;
};

// The end of a character's field that ends inside a run: a whole number of nominal bit lengths
// after it began.
inline LONGLONG FieldEndInRun(LONGLONG fieldStart, int fieldBits, double bitSamples, LONGLONG runEnd, bool insideRun)
{
    const auto end = static_cast<LONGLONG>(static_cast<double>(fieldStart) + fieldBits * bitSamples);
    return insideRun ? std::min(end, runEnd - 1) : end;
}

// Takes one bit from the front of a run: where it ends (the run's end for its last bit).
inline LONGLONG TakeCharacterBit(LevelRun* run, double bitSamples, bool insideRun)
{
    LONGLONG bitEnd = run->end;
    if (run->bits > 1) {
        bitEnd = FieldEndInRun(run->start, 1, bitSamples, run->end, insideRun);
        run->start = bitEnd;
    }
    --run->bits;
    return bitEnd;
}

// ReadCharacterBits's reading of a character whose start, data and parity bits lie in runs the
// walk holds, each a short run of whole bits (most characters), on a line of one channel, whose
// level turns at every change: one loop over the held changes, the character's levels gathered
// bit by bit in one word as they turn, its fields' ends taken after the loop from the runs that
// cross them. The start bit falls at `start`, the changes after it held from `next` on. The run
// the stop bits begin in too, when it began before them or is held as well; otherwise
// (c->stop.bits 0) the caller reads it. Gives the change after the last one read, or null where
// the held changes cannot answer so (a change not held, a run not a short whole one) or the
// framing breaks: the step-by-step reading then gives the answer. The caller has checked that
// the framing's bits fit in the word (HeldCharacterFits).
inline const LONGLONG* ReadHeldCharacterFrom(const CLevelRuns::RunWalk& w, LONGLONG start, const LONGLONG* next,
                                             double bitSamples, const CharacterFraming& framing, CharacterBits* c)
{
    const int dataBits = framing.dataBits;
    const int dataEndBit = 1 + dataBits;  // the character's bits counted from its start bit
    const int stopBit = dataEndBit + (framing.parity ? 1 : 0);
    const LONGLONG* const heldEnd = w.positions + w.count;
    LONGLONG at = start;
    // The next held run's end and whole bits; false where there is none.
    LONGLONG end = 0;
    int bits = 0;
    auto nextRun = [&] {
        if (next == heldEnd) return false;
        end = *next++;
        const auto samples = static_cast<uint64_t>(end - at);
        if (samples >= w.shortRunCount) return false;
        bits = w.shortRuns[samples].wholeBits;
        at = end;
        return bits != 0;
    };
    if (!nextRun() || bits > framing.maxStartBits) return nullptr;
    const int startBits = bits;
    const LONGLONG afterStart = end;
    // The character's level-1 bits, its start bit bit 0: each run turns the level of the bits
    // from its first on.
    uint64_t ones = 0;
    int taken = bits;  // the character's bits in the runs read
    while (taken < dataEndBit) {
        if (!nextRun()) return nullptr;
        ones ^= ~0ULL << taken;
        taken += bits;
    }
    auto levelOf = [&ones](int bit) { return static_cast<int>(ones >> bit & 1); };
    // A low run read for the data bits must end before the stop bit (only the last can reach it).
    if (taken > stopBit && taken != startBits && levelOf(taken - 1) == 0) return nullptr;
    const bool insideRun = framing.bitsInsideRun;
    LONGLONG startEnd = startBits == 1 ? afterStart : FieldEndInRun(start, 1, bitSamples, afterStart, insideRun);
    LONGLONG dataEnd = taken == dataEndBit ? end : FieldEndInRun(startEnd, dataBits, bitSamples, end, insideRun);
    if (framing.wholeSampleBits) {
        const auto bit = static_cast<LONGLONG>(bitSamples);
        if (startBits != 1) startEnd = start + bit;
        if (taken != dataEndBit) dataEnd = end - (taken - dataEndBit) * bit;
    }
    LONGLONG stopStart = dataEnd;
    if (framing.parity) {
        if (taken == dataEndBit) {
            if (!nextRun()) return nullptr;
            ones ^= ~0ULL << taken;
            taken += bits;
        }
        stopStart = taken == stopBit ? end : FieldEndInRun(dataEnd, 1, bitSamples, end, insideRun);
        c->parityStart = dataEnd;
        c->parityEnd = stopStart;
        c->parityLevel = levelOf(dataEndBit);
    }
    c->afterStart = afterStart;
    c->start = start;
    c->startEnd = c->dataStart = startEnd;
    c->dataEnd = dataEnd;
    c->data = ones >> 1 & ~(~0ULL << dataBits);
    c->stop = {stopStart, end, taken - stopBit, levelOf(taken - 1)};
    // The stop bits' run when they begin one and it is held too (but after a frame's last character).
    const LONGLONG* read = next;
    if (taken == stopBit && nextRun()) {
        c->stop = {c->stop.end, end, bits, 1 - c->stop.level};
        read = next;
    }
    return read;
}

// Whether the walk's held changes can answer for a character of the framing: a line of one
// channel, and the bits before a run and the run's gathered in one word.
inline bool HeldCharacterFits(const CLevelRuns::RunWalk& w, const CharacterFraming& framing)
{
    constexpr int kMostRunBits = CLevelRuns::kShortRunBits + 1;
    const int stopBit = 1 + framing.dataBits + (framing.parity ? 1 : 0);
    return w.oneChannel && framing.dataBits > 0 && stopBit + kMostRunBits <= 64;
}

// The walk moved on to the change before `read`, the end of a character's last run read.
inline void WalkOnTo(CLevelRuns::RunWalk* walk, const LONGLONG* read)
{
    const auto held = static_cast<int>(read - walk->positions);
    walk->high = walk->values[held - 1] != 0;
    walk->next = held;
    walk->at = read[-1];
}

// ReadHeldCharacterFrom from *pos, the change the walk gave last, where the line is low or falls
// next, as SeekLevel finds the start bit; the walk and *pos moved to the end of the last run read.
// False, with nothing moved, where it gives null.
inline bool ReadHeldCharacter(CLevelRuns::RunWalk* walk, double bitSamples, const CharacterFraming& framing,
                              LONGLONG* pos, CharacterBits* c)
{
    const CLevelRuns::RunWalk& w = *walk;
    if (*pos != w.at || !HeldCharacterFits(w, framing)) return false;
    const LONGLONG* next = w.positions + w.next;
    LONGLONG start = w.at;
    if (w.high != w.invert) {  // the line is high: its next change starts the character
        if (next == w.positions + w.count) return false;
        start = *next++;
    }
    const LONGLONG* const read = ReadHeldCharacterFrom(w, start, next, bitSamples, framing, c);
    if (read == nullptr) return false;
    *pos = c->stop.end;
    WalkOnTo(walk, read);
    return true;
}

// Characters sent one after another from *pos, the change the walk gave last, where the line is
// low: each read by ReadHeldCharacterFrom with its stop bits' run held, the next one's start bit
// falling where that run ends, and handed to take(c), which says whether it took it. A loop over
// the held changes alone, with the walk's place in one pointer: the reader's loop around it, with
// the walk's every field and the checks of the step-by-step reading, keeps far fewer of them in
// registers. Ends at the first character not so read, or not taken, with *pos at its start bit.
// True when that character's bits were read but its stop bits' run is not held (the last one
// before a pause, mostly): *c is then the character as ReadHeldCharacter leaves it, the walk at
// c->stop.end, for ReadCharacterStop to finish. False otherwise, the walk at *pos, for the
// reader's own read.
template <class Take>
inline bool ReadHeldCharacters(CLevelRuns::RunWalk* walk, double bitSamples, const CharacterFraming& framing,
                               LONGLONG* pos, CharacterBits* c, Take&& take)
{
    const CLevelRuns::RunWalk& w = *walk;
    if (*pos != w.at || w.high != w.invert || !HeldCharacterFits(w, framing)) return false;
    const LONGLONG* next = w.positions + w.next;
    LONGLONG start = w.at;
    CharacterBits held;  // apart from *c, which the reader keeps in memory
    for (;;) {
        const LONGLONG* const read = ReadHeldCharacterFrom(w, start, next, bitSamples, framing, &held);
        if (read != nullptr && held.stop.bits == 0) {
            *c = held;
            *pos = start;
            WalkOnTo(walk, read);
            return true;
        }
        // A high stop bits' run: the line falls where it ends.
        if (read == nullptr || held.stop.level != 1 || !take(held)) break;
        next = read;
        start = held.stop.end;
    }
    // On a line of one channel the level after a fall is low again: the walk's level stays.
    walk->next = static_cast<int>(next - w.positions);
    walk->at = *pos = start;
    return false;
}

// The run the stop bits begin in, read from *pos, where the character's last run ended, when
// ReadHeldCharacter left it to the caller (c->stop.bits 0). False at the capture end.
inline bool ReadCharacterStop(CLevelRuns& runs, CLevelRuns::RunWalk* walk, LONGLONG* pos, CharacterBits* c)
{
    if (c->stop.bits > 0) return true;
    LevelRun stop;
    if (!runs.ReadLevelRun(pos, &stop, walk)) return false;
    c->stop = stop;
    return true;
}

// ReadCharacterBits's reading step by step, where the held runs do not answer.
inline bool ReadCharacterBitsStepwise(CLevelRuns& runs, CLevelRuns::RunWalk* walk, const CharacterFraming& framing,
                                      LONGLONG* pos, CharacterBits* c)
{
    LevelRun run;
    LONGLONG fall = 0;  // where the line fell
    if (!runs.SeekLevel(pos, walk->invert, walk) || (fall = *pos, !runs.ReadLevelRun(pos, &run, walk))) {
        *pos = c->afterStart = runs.captureEnd;
        return false;
    }
    c->afterStart = *pos;
    if (run.level != 0 || run.bits > framing.maxStartBits) {
        c->firstRun = run;
        return false;
    }
    const double bitSamples = runs.bitSamples;
    c->start = framing.fieldsAbut ? fall : run.start;
    const LONGLONG runStart = run.start;
    c->startEnd = TakeCharacterBit(&run, bitSamples, framing.bitsInsideRun);
    if (framing.wholeSampleBits && run.bits > 0) c->startEnd = run.start = runStart + static_cast<LONGLONG>(bitSamples);
    // The data bits run by run; a low run reaching past the data and parity bits covers the stop bit.
    const int dataBits = framing.dataBits;
    const int parityBits = framing.parity ? 1 : 0;
    unsigned long long data = 0;
    // The run after one whose bits the data took all of, as the data bits go on.
    auto nextDataRun = [&](int taken) {
        return runs.ReadLevelRun(pos, &run, walk) && (run.level != 0 || run.bits <= dataBits - taken + parityBits);
    };
    if (dataBits > 0) {
        if (run.bits <= 0 && !nextDataRun(0)) return false;
        c->dataStart = framing.fieldsAbut ? c->startEnd : run.start;
        for (int taken = 0;;) {
            const int take = std::min(run.bits, dataBits - taken);
            // take ones from bit `taken` up (those past the top bit are lost).
            if (run.level != 0 && taken < 64) data |= (~0ULL >> (64 - std::min(take, 64))) << taken;
            run.bits -= take;
            taken += take;
            if (taken == dataBits) break;
            if (!nextDataRun(taken)) return false;  // the run's bits were all taken
        }
    }
    c->data = data;
    if (run.bits <= 0) {
        c->dataEnd = run.end;
    } else {
        c->dataEnd = framing.wholeSampleBits
                         ? run.end - run.bits * static_cast<LONGLONG>(bitSamples)
                         : FieldEndInRun(c->dataStart, dataBits, bitSamples, run.end, framing.bitsInsideRun);
        run.start = c->dataEnd;
    }
    if (framing.parity) {
        if (run.bits <= 0 && !runs.ReadLevelRun(pos, &run, walk)) return false;
        c->parityStart = run.start;
        c->parityLevel = run.level;
        c->parityEnd = TakeCharacterBit(&run, bitSamples, framing.bitsInsideRun);
    }
    if (run.bits <= 0 && !runs.ReadLevelRun(pos, &run, walk)) return false;
    c->stop = run;
    return true;
}

// Reads one character from the first level-0 run at or after *pos through the walk: start bit,
// data bits, parity bit, and the run the stop bits begin in (not judged: the readers differ
// there). False where the framing breaks: a break instead of a start bit, a low run reaching over
// the stop bit, or the capture end. Inline, so that a reader's character loop holds the whole read.
inline bool ReadCharacterBits(CLevelRuns& runs, CLevelRuns::RunWalk* walk, const CharacterFraming& framing,
                              LONGLONG* pos, CharacterBits* c)
{
    if (ReadHeldCharacter(walk, runs.bitSamples, framing, pos, c)) return ReadCharacterStop(runs, walk, pos, c);
    return ReadCharacterBitsStepwise(runs, walk, framing, pos, c);
}

// Where a character reader's search goes on after a character it could not read or did not take.
enum class CharacterResume {
    kAfterStartRun,  // from the end of the start bit's run
    // From the end of the start bit's run where a read failed past it, else from the line's next
    // change after the start bit: a character not taken may begin at a change inside it.
    kNextChange,
};

// The next character from *pos, the change the walk gave last, held or step by step as the
// line's changes allow: characters sent one after another from *pos whose stop bits' runs the
// held changes give, high, are handed to take(c) in one loop (ReadHeldCharacters), which says
// whether it took each; the one they end at, the first not so read or not taken, with *pos at its
// start, is then read on: its stop bits' run where its bits came from the held changes
// (ReadCharacterStop), else the whole character step by step (ReadCharacterBitsStepwise). True
// with that character in *c (its stop bits not judged) and *next after the run its stop bits
// begin in; false where it could not be read, *c telling where the search may go on
// (c->afterStart, the capture end when no start bit follows) and what stood where the start bit
// was due (c->firstRun). For a reader of a frame's characters, which goes on from where one
// ended; inline, so that the reader's take folds into the held loop.
template <class Take>
inline bool ReadNextCharacter(CLevelRuns& runs, CLevelRuns::RunWalk* walk, const CharacterFraming& framing,
                              LONGLONG* pos, LONGLONG* next, CharacterBits* c, Take&& take)
{
    if (ReadHeldCharacters(walk, runs.bitSamples, framing, pos, c, take)) {
        *next = c->stop.end;
        return ReadCharacterStop(runs, walk, next, c);
    }
    *next = *pos;
    return ReadCharacterBitsStepwise(runs, walk, framing, next, c);
}

// A character reader's whole walk: every character from `pos` to the capture end, each handed to
// take(c), which says whether it took it. Characters sent one after another are read from the
// changes held alone (ReadHeldCharacters), the last before a pause and any other step by step
// (ReadCharacterBits); the search goes on after a character not read or not taken as `resume`
// says. Its step seeks the line's next low level first and tries the held changes for that one
// character: after a character not taken the search may stand where the line is high, or away
// from the walk's last change. (Its loop keeps these steps written out: the reader's loop around
// ReadNextCharacter with this step added compiled to 2-3 % more instructions for HART and ModBus.)
// The layer's walk is held in this loop's own variables from `pos` to the capture end: nothing
// else may read the line while it runs. Inline, so that the reader's take and the character's
// framing fold into one loop.
template <class Take>
inline void ReadEveryCharacter(CLevelRuns& runs, const CharacterFraming& framing, CharacterResume resume, LONGLONG pos,
                               Take&& take)
{
    const LONGLONG end = runs.captureEnd;
    CLevelRuns::RunWalk walk = runs.TakeWalk();
    CharacterBits c;  // the character under way
    while (pos < end) {
        LONGLONG next = 0;
        bool read = false;
        if (ReadHeldCharacters(&walk, runs.bitSamples, framing, &pos, &c, take)) {
            next = c.stop.end;
            read = ReadCharacterStop(runs, &walk, &next, &c);
        } else {
            if (pos >= end || !runs.SeekLevel(&pos, walk.invert, &walk)) break;
            next = pos;
            read = ReadCharacterBits(runs, &walk, framing, &next, &c);
        }
        if (read && take(c)) {
            pos = next;
        } else if (resume == CharacterResume::kAfterStartRun || (!read && c.afterStart > pos)) {
            // A read fails the same way from any change before the first run it kept (it drops
            // the runs shorter than half a bit before it): a line toggling far faster than the
            // bit rate (a wrong channel, noise) would otherwise be read ahead again from each.
            pos = c.afterStart;
        } else if (!runs.NextChange(&pos, &walk)) {
            break;  // no further change: the line is done
        }
    }
    runs.PutWalk(walk);
}
