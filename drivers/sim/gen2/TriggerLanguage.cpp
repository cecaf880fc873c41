/*
 * Turns trigger-language text into a Program of steps, each with a condition tree and two
 * branches. Tokenize cuts the text into tokens closed by an End token, and Parser walks them once
 * by recursive descent with a shared cursor. Buses and data must be declared before they are used,
 * because their values are copied into the terms as these are read, while jump labels may point
 * forward and are resolved after the last step. Parse errors are thrown as std::string and turned
 * into an empty result with a reason in Run.
 */
#include "TriggerLanguage.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

namespace vynsim::textlang {

namespace {

// `text` holds the spelling, without the quotes for Quoted; `number` and `integral` have a meaning
// for Number only. A default token is the End marker.
struct Token {
    enum class Kind { Word, Number, Symbol, Quoted, End } kind = Kind::End;
    std::string text;
    double number = 0;
    bool integral = true;
    int line = 1;
};

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text as words, numbers and symbols; comments and blanks dropped.
std::vector<Token> Tokenize(std::string_view text, std::string* why)
{
    // Two-character symbols, tried before a single character is accepted, so ">=" does not become
    // ">" and "=".
    static const char* const kPairs[] = {"==", "!=", ">=", "<=", "&&", "||"};
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (text.substr(i, 2) == "//") {
            // Stops in front of the newline, which the next round then counts.
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        Token token;
        token.line = line;
        if (c == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string_view::npos) {
                *why = "line " + std::to_string(line) + ": a quoted text without its closing quote";
                // An empty list is the sign of failure: a successful run holds at least the End
                // token, even for an empty text.
                return {};
            }
            token.kind = Token::Kind::Quoted;
            token.text.assign(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (IsWordStart(c)) {
            token.kind = Token::Kind::Word;
            while (i < text.size() && IsWordChar(text[i]))
                token.text.push_back(text[i++]);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            token.kind = Token::Kind::Number;
            // The prefix decides which characters may follow. A unit is not part of the number:
            // "100ns" gives the Number 100 and the Word "ns".
            const bool hex = text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X";
            size_t end = hex ? i + 2 : i;
            while (end < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[end]))
                                             : std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
                ++end;
            token.text.assign(text.substr(i, end - i));
            if (hex && token.text.size() == 2) {
                *why = "line " + std::to_string(line) + ": \"0x\" without digits";
                return {};
            }
            // A point anywhere makes the number unfit for masks, counts and patterns, which ask
            // for integral tokens; times accept it.
            token.integral = token.text.find('.') == std::string::npos;
            token.number = hex ? static_cast<double>(std::strtoull(token.text.c_str() + 2, nullptr, 16))
                               : std::strtod(token.text.c_str(), nullptr);
            i = end;
        } else {
            token.kind = Token::Kind::Symbol;
            token.text = c;
            for (const char* pair : kPairs)
                if (text.substr(i, 2) == pair) token.text = pair;
            // Moves on by one or two characters, depending on whether a pair matched.
            i += token.text.size();
            // A lone "&" or "!" is refused here, as both have a meaning only within a pair; a lone
            // "|" joins channel masks.
            if (token.text.size() == 1 && std::string_view("=<>(){};:,.[]-|").find(c) == std::string_view::npos) {
                *why = "line " + std::to_string(line) + ": the character '" + token.text + "' has no meaning";
                return {};
            }
        }
        tokens.push_back(std::move(token));
    }
    Token end;
    end.line = line;
    // The parser relies on this last token: Peek stops at it instead of running past the list.
    tokens.push_back(end);
    return tokens;
}

// Each method reads one construct starting at the cursor m_at and leaves the cursor behind it. An
// object serves for one Run, which moves the program out.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    std::optional<Program> Run(std::string* why)
    {
        try {
            while (!AtEnd()) {
                if (Accept(";")) continue;
                // The second word tells a declaration from a step: "bus CLK = 1;" declares, while
                // "bus: if ..." is a step labelled "bus". "data" has no such test and cannot be a
                // label.
                if (IsWord("bus") && Peek(1).kind == Token::Kind::Word) {
                    BusDeclaration();
                } else if (IsWord("data")) {
                    DataDeclaration();
                } else {
                    StepStatement();
                }
            }
            // Must wait until all steps are read: only then are forward labels known and is it
            // clear whether "next" has a step to go to.
            ResolveTargets();
        } catch (const std::string& reason) {
            *why = reason;
            return std::nullopt;
        }
        if (m_program.steps.empty()) {
            *why = "the text holds no step";
            return std::nullopt;
        }
        // The number of ids handed out, by which the machine sizes its per-term vectors.
        m_program.terms = m_terms;
        return std::move(m_program);
    }

private:
    // A step's branch as read, its target still a label.
    struct PendingTarget {
        size_t step;
        // True for the then-branch, false for the else-branch.
        bool then;
        std::string label;
        int line;
    };

    // Looking past the end gives the End token again, so lookahead needs no bounds check.
    const Token& Peek(size_t ahead = 0) const { return m_tokens[std::min(m_at + ahead, m_tokens.size() - 1)]; }
    bool AtEnd() const { return Peek().kind == Token::Kind::End; }
    bool IsWord(const char* word, size_t ahead = 0) const
    {
        return Peek(ahead).kind == Token::Kind::Word && Peek(ahead).text == word;
    }
    // The kind is compared too, so a quoted "(" is not taken for a bracket.
    bool IsSymbol(const char* symbol) const { return Peek().kind == Token::Kind::Symbol && Peek().text == symbol; }
    bool Accept(const char* symbol)
    {
        if (!IsSymbol(symbol)) return false;
        ++m_at;
        return true;
    }
    // Names the token at the cursor as the one found, and leaves the whole descent by exception up
    // to Run.
    [[noreturn]] void Fail(const std::string& expected) const
    {
        const Token& at = Peek();
        const std::string found = at.kind == Token::Kind::End ? "the end of the text" : "\"" + at.text + "\"";
        throw "line " + std::to_string(at.line) + ": " + expected + " expected, " + found + " found";
    }
    void Expect(const char* symbol)
    {
        if (!Accept(symbol)) Fail(std::string("\"") + symbol + "\"");
    }
    void ExpectWord(const char* word)
    {
        if (!IsWord(word)) Fail(std::string("\"") + word + "\"");
        ++m_at;
    }
    std::string Word(const char* what)
    {
        if (Peek().kind != Token::Kind::Word) Fail(what);
        return m_tokens[m_at++].text;
    }
    // A whole number, decimal or hexadecimal, optionally negative (a 32-bit two's complement).
    uint64_t Integer(const char* what)
    {
        const bool negative = Accept("-");
        if (Peek().kind != Token::Kind::Number || !Peek().integral) Fail(what);
        const double value = m_tokens[m_at++].number;
        if (value > 18446744073709551615.0) Fail(what);
        // "-1" becomes 0xFFFFFFFF, the 32-bit pattern, and not a 64-bit one; without the sign the
        // value keeps its full width.
        return negative ? static_cast<uint32_t>(-static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    }
    // A time: a number and an optional unit, in nanoseconds.
    uint64_t Time()
    {
        if (Peek().kind != Token::Kind::Number) Fail("a time");
        double value = m_tokens[m_at++].number;
        // Without a unit the number is in nanoseconds. A word that is no unit stays unread, as it
        // may belong to what follows, such as a closing "changed".
        if (Peek().kind == Token::Kind::Word) {
            static const std::map<std::string, double> kUnits = {{"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
            const auto unit = kUnits.find(Peek().text);
            if (unit != kUnits.end()) {
                value *= unit->second;
                ++m_at;
            }
        }
        // Rounds to the nearest nanosecond: "1.5us" gives 1500, "0.4ns" gives 0.
        return static_cast<uint64_t>(std::llround(value));
    }

    void BusDeclaration()
    {
        ExpectWord("bus");
        const std::string name = Word("a bus name");
        Expect("=");
        const uint64_t mask = BusChannels();
        // Samples are 32 bits wide, so a higher channel could not be read; a bus without channels
        // is refused as well.
        if (mask == 0 || mask > 0xFFFFFFFFu) throw "bus " + name + ": the mask must name channels 0 to 31";
        // A second declaration of a name replaces the first for the text that follows; terms
        // already built keep the old mask.
        m_buses[name] = static_cast<uint32_t>(mask);
        Expect(";");
    }

    // A channel mask, a declared bus, or several joined by "|", in brackets as needed.
    uint64_t BusChannels()
    {
        // With CLK declared as 0x2, "0x1 | CLK | (0x4 | 0x8)" gives 0xF. Brackets recurse, and at
        // least one operand is required.
        uint64_t mask = 0;
        do {
            if (Accept("(")) {
                mask |= BusChannels();
                Expect(")");
            } else if (Peek().kind == Token::Kind::Word) {
                mask |= NamedBus();
            } else {
                mask |= Integer("a channel mask");
            }
        } while (Accept("|"));
        return mask;
    }

    void DataDeclaration()
    {
        ExpectWord("data");
        const std::string name = Word("a data name");
        Expect("=");
        BusValue value;
        if (IsWord("mask")) {
            ++m_at;
            Expect("(");
            const uint32_t bus = NamedBus();
            Expect(",");
            // Bits outside the bus are dropped, since the machine compares with the masked sample,
            // where they are 0. For bus 0x30 the pattern 0xFF becomes 0x30.
            value.number = Integer("a pattern") & bus;
            // Marks the number as lying in channel position, so that it is not compared with the
            // packed bus value.
            value.pattern = true;
            Expect(")");
        } else {
            value = PlainValue();
        }
        m_data[name] = value;
        Expect(";");
    }

    // A number, "high" or "low".
    BusValue PlainValue()
    {
        BusValue value;
        if (IsWord("high")) {
            ++m_at;
            // Kept as a flag because the number depends on the width of the bus it is later
            // compared with, which a data declaration does not know.
            value.allOnes = true;
        } else if (IsWord("low")) {
            ++m_at;
        } else {
            value.number = Integer("a value");
        }
        return value;
    }

    uint32_t NamedBus()
    {
        const std::string name = Word("a bus");
        const auto bus = m_buses.find(name);
        if (bus == m_buses.end()) throw "line " + std::to_string(Peek().line) + ": no bus is declared as " + name;
        return bus->second;
    }

    // "bus[MASK]" or a declared bus; nothing when the next word is neither.
    std::optional<uint32_t> BusReference()
    {
        if (IsWord("bus") && Peek(1).kind == Token::Kind::Symbol && Peek(1).text == "[") {
            m_at += 2;
            const uint64_t mask = Integer("a channel mask");
            Expect("]");
            // Built as a std::string on purpose: Run catches that type, and a bare literal would
            // be thrown as a pointer and pass it by.
            if (mask == 0 || mask > 0xFFFFFFFFu) throw std::string("bus[...] must name channels 0 to 31");
            return static_cast<uint32_t>(mask);
        }
        // The name is looked up before it is consumed, so on a miss the cursor stays put and the
        // caller can report what it expected.
        if (Peek().kind == Token::Kind::Word && m_buses.count(Peek().text)) return NamedBus();
        return std::nullopt;
    }

    void StepStatement()
    {
        Step step;
        step.label = Word("a step label, \"bus\" or \"data\"");
        // Checked before the condition is read; two steps under one label would leave a jump to it
        // ambiguous.
        if (m_labels.count(step.label)) throw "the label " + step.label + " is given twice";
        Expect(":");
        ExpectWord("if");
        Expect("(");
        step.condition = Condition();
        Expect(")");
        const size_t index = m_program.steps.size();
        m_labels[step.label] = static_cast<int>(index);
        // The step goes into the program before its blocks are read, because BranchBlock writes to
        // it by index.
        m_program.steps.push_back(std::move(step));
        BranchBlock(index, true);
        if (IsWord("else")) {
            ++m_at;
            BranchBlock(index, false);
        } else {
            // A missing else-branch means staying in the step, written as if the text had said
            // "goto self".
            m_pending.push_back({index, false, "self", Peek().line});
        }
    }

    void BranchBlock(size_t step, bool then)
    {
        // The reference stays valid through the block, as no step is added while it is read.
        Branch& branch = then ? m_program.steps[step].then : m_program.steps[step].otherwise;
        Expect("{");
        // A block is any number of actions and then one "goto", which is required and comes last.
        while (!IsWord("goto")) {
            const std::string object = Word("\"goto\" or an action");
            Expect("[");
            // The index is part of the syntax only, and 0 is the one accepted.
            if (Integer("0") != 0) Fail("0 (there is one counter and one timer)");
            Expect("]");
            Expect(".");
            const std::string member = Word("an action");
            Expect(";");
            // A branch has one slot for the timer and one for the counter: "timer[0].start;
            // counter[0].inc;" keeps both, while of two timer actions the later one replaces the
            // earlier.
            if (object == "timer" && member == "start")
                branch.timer = TimerAction::Start;
            else if (object == "timer" && member == "stop")
                branch.timer = TimerAction::Stop;
            else if (object == "timer" && member == "clear")
                branch.timer = TimerAction::Clear;
            else if (object == "counter" && member == "inc")
                branch.counter = CounterAction::Increment;
            else if (object == "counter" && member == "des")
                branch.counter = CounterAction::Decrement;
            else if (object == "counter" && member == "clear")
                branch.counter = CounterAction::Clear;
            else
                throw object + "[0]." + member + " is no action";
        }
        ++m_at;
        const int line = Peek().line;
        // Only the label is recorded, with its line for a later message, as its step may not have
        // been read yet.
        m_pending.push_back({step, then, Word("a jump target"), line});
        Expect(";");
        Expect("}");
    }

    void ResolveTargets()
    {
        for (const PendingTarget& p : m_pending) {
            Branch& branch = p.then ? m_program.steps[p.step].then : m_program.steps[p.step].otherwise;
            // The four fixed targets are tested before the labels, so a step labelled "next" or
            // "self" cannot be reached under that name.
            if (p.label == "trigger") {
                branch.target = Branch::kTrigger;
            } else if (p.label == "external") {
                branch.target = Branch::kExternal;
            } else if (p.label == "self") {
                branch.target = static_cast<int>(p.step);
            } else if (p.label == "next") {
                // In a program of three steps, "next" in the step with index 2 fails, as 2 + 1
                // reaches the step count.
                if (p.step + 1 >= m_program.steps.size())
                    throw "line " + std::to_string(p.line) + ": \"next\" after the last step";
                branch.target = static_cast<int>(p.step + 1);
            } else {
                const auto label = m_labels.find(p.label);
                if (label == m_labels.end())
                    throw "line " + std::to_string(p.line) + ": no step is labelled " + p.label;
                branch.target = label->second;
            }
        }
    }

    TermPtr NewTerm(Term::Kind kind)
    {
        auto term = std::make_unique<Term>();
        term->kind = kind;
        // Ids are unique across the whole program and have no gaps. They follow the order of
        // creation, so an "||" term has a higher id than its first part.
        term->id = m_terms++;
        return term;
    }

    TermPtr Condition()
    {
        TermPtr first = AndChain();
        // A single chain is returned without a wrapper. As the parts are chains, "&&" binds
        // tighter: "A || B && C" becomes Or(And(A), And(B, C)).
        if (!IsSymbol("||")) return first;
        TermPtr any = NewTerm(Term::Kind::Or);
        any->parts.push_back(std::move(first));
        while (Accept("||"))
            any->parts.push_back(AndChain());
        return any;
    }

    TermPtr AndChain()
    {
        // Made even for a single part, so that a trailing "changed" has a term to be recorded on.
        TermPtr all = NewTerm(Term::Kind::And);
        all->parts.push_back(Unary());
        while (Accept("&&"))
            all->parts.push_back(Unary());
        // Reached only after a complete part; in "BUS changed" the word has already been consumed
        // by BusTerm.
        if (IsWord("changed")) {
            ++m_at;
            all->changed = true;
        }
        return all;
    }

    TermPtr Unary()
    {
        // Brackets start again at the loosest level, so an "||" may stand inside an "&&" chain.
        if (Accept("(")) {
            TermPtr inner = Condition();
            Expect(")");
            return inner;
        }
        if (IsWord("true") || IsWord("false")) {
            TermPtr constant = NewTerm(Term::Kind::Constant);
            constant->constant = Peek().text == "true";
            ++m_at;
            return constant;
        }
        // Only with a "[" is this the timer or counter; otherwise the word may still be a bus
        // declared under that name.
        if ((IsWord("timer") || IsWord("counter")) && Peek(1).text == "[") return CountTerm();
        const std::optional<uint32_t> bus = BusReference();
        if (!bus) Fail("a condition");
        return BusTerm(*bus);
    }

    TermPtr CountTerm()
    {
        const bool timer = Word("timer or counter") == "timer";
        Expect("[");
        if (Integer("0") != 0) Fail("0 (there is one counter and one timer)");
        Expect("]");
        TermPtr term = NewTerm(timer ? Term::Kind::Timer : Term::Kind::Counter);
        term->compare = Operator();
        // The timer's value takes a unit and a fraction, the counter's must be a whole number.
        if (timer)
            term->ns = Time();
        else
            term->count = Integer("a count");
        return term;
    }

    Compare Operator()
    {
        // "=" is accepted as another spelling of "==".
        static const std::map<std::string, Compare> kOperators = {
            {"==", Compare::Equal}, {"=", Compare::Equal},         {"!=", Compare::NotEqual}, {">", Compare::Greater},
            {"<", Compare::Less},   {">=", Compare::GreaterEqual}, {"<=", Compare::LessEqual}};
        const auto op = kOperators.find(Peek().text);
        if (Peek().kind != Token::Kind::Symbol || op == kOperators.end()) Fail("a comparison");
        ++m_at;
        return op->second;
    }

    BusValue Value()
    {
        // Declared names are tried first, so one named "high" or "low" would take the place of the
        // keyword.
        if (Peek().kind == Token::Kind::Word && m_data.count(Peek().text)) return m_data[m_tokens[m_at++].text];
        return PlainValue();
    }

    // "present "P1 P2 ..." sync CLK goes EDGE": the patterns (on the bus's channels) at successive
    // edges of the clock.
    TermPtr PresentTerm(uint32_t mask)
    {
        ExpectWord("present");
        if (Peek().kind != Token::Kind::Quoted) Fail("the quoted patterns");
        TermPtr term = NewTerm(Term::Kind::Present);
        term->mask = mask;
        std::string why;
        // The quoted patterns go through the same tokenizer, hence the End token to stop at below.
        // If it fails, the list is empty and the text is refused as having no patterns.
        std::vector<Token> patterns = Tokenize(m_tokens[m_at++].text, &why);
        for (const Token& t : patterns) {
            if (t.kind == Token::Kind::End) break;
            if (t.kind != Token::Kind::Number || !t.integral)
                throw "line " + std::to_string(Peek().line) + ": \"" + t.text + "\" is no pattern";
            // Patterns stay in channel position, cut to the bus, because the machine compares them
            // with the masked sample without packing it.
            term->patterns.push_back(static_cast<uint32_t>(t.number) & mask);
        }
        if (term->patterns.empty()) throw "line " + std::to_string(Peek().line) + ": \"present\" without patterns";
        ExpectWord("sync");
        const std::optional<uint32_t> clock = BusReference();
        if (!clock) Fail("the clock bus");
        term->clock = *clock;
        ExpectWord("goes");
        const BusValue to = Value();
        term->edge = to.allOnes ? EdgeKind::High : EdgeKind::Low;
        return term;
    }

    TermPtr BusTerm(uint32_t mask)
    {
        // The word after the bus picks the kind of test; anything else must be a comparison, which
        // makes a level test.
        if (IsWord("present")) return PresentTerm(mask);
        if (IsWord("changed")) {
            ++m_at;
            TermPtr term = NewTerm(Term::Kind::Changed);
            term->mask = mask;
            return term;
        }
        if (IsWord("goes")) {
            ++m_at;
            TermPtr term = NewTerm(Term::Kind::Goes);
            term->mask = mask;
            if (IsWord("either")) {
                ++m_at;
                term->edge = EdgeKind::Either;
            } else {
                const BusValue to = Value();
                // Either serves here as the mark of an unusable value and is refused on the next
                // line; a real "either" was handled above.
                term->edge = to.allOnes ? EdgeKind::High : to.number == 0 ? EdgeKind::Low : EdgeKind::Either;
                if (term->edge == EdgeKind::Either) throw std::string("\"goes\" takes high, low or either");
            }
            return term;
        }
        TermPtr level = NewTerm(Term::Kind::Level);
        level->mask = mask;
        level->compare = Operator();
        level->value = Value();
        return TimedSuffix(std::move(level));
    }

    // "lasts ...", "delay T", "pdelay T" or "occurs N times" after a level, which it then holds.
    TermPtr TimedSuffix(TermPtr level)
    {
        TermPtr term;
        if (IsWord("lasts")) {
            ++m_at;
            term = NewTerm(Term::Kind::Lasts);
            if (IsWord("time")) {
                ++m_at;
                const bool above = Accept(">");
                // "<" is tried only when ">" did not match. One of the two limits is then set and
                // the other stays empty, which the machine reads as no limit.
                if (!above && !Accept("<")) Fail("\">\" or \"<\" after \"time\"");
                (above ? term->minNs : term->maxNs) = Time();
            } else {
                // "100ns<time<200ns" sets both limits, 100 and 200; each is exclusive when the
                // machine applies it.
                term->minNs = Time();
                Expect("<");
                ExpectWord("time");
                Expect("<");
                term->maxNs = Time();
            }
        } else if (IsWord("delay") || IsWord("pdelay")) {
            // The kind is read from the word at the cursor, so the term must be made before the
            // cursor moves on.
            term = NewTerm(Peek().text == "delay" ? Term::Kind::Delay : Term::Kind::AfterLevel);
            ++m_at;
            term->ns = Time();
        } else if (IsWord("occurs")) {
            ++m_at;
            term = NewTerm(Term::Kind::Occurs);
            term->count = Integer("a number of times");
            ExpectWord("times");
        } else {
            return level;
        }
        // The level becomes the term's only part; the machine reads it as parts.front() when it
        // follows and times the term.
        term->parts.push_back(std::move(level));
        return term;
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
    Program m_program;
    // The next free term id, and at the end the number of terms.
    int m_terms = 0;
    // This map and the next hold what has been declared up to the cursor, which is why a later
    // declaration is unknown to an earlier step.
    std::map<std::string, uint32_t> m_buses;
    std::map<std::string, BusValue> m_data;
    std::map<std::string, int> m_labels;
    std::vector<PendingTarget> m_pending;
};

}  // namespace

// `why` must point to a string: it is written on failure and left alone on success.
std::optional<Program> ParseTriggerText(std::string_view text, std::string* why)
{
    std::string reason;
    std::vector<Token> tokens = Tokenize(text, &reason);
    // An empty list can only come from a tokenizer error; a text without steps gets past here and
    // is refused by Run.
    if (tokens.empty()) {
        *why = reason;
        return std::nullopt;
    }
    return Parser(std::move(tokens)).Run(why);
}

}  // namespace vynsim::textlang
