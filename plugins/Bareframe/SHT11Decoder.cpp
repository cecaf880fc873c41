#include "SHT11Decoder.h"

#include "ILogicPlug.h"

namespace {

// Temperature offset d1 by supply voltage, in degrees Celsius and Fahrenheit.
constexpr float kD1[kSht11Voltages][2] = {
    {-40.1f, -40.2f}, {-39.8f, -39.6f}, {-39.7f, -39.5f}, {-39.6f, -39.3f}, {-39.4f, -38.9f}};
// Temperature slope d2 by resolution (14-bit, 12-bit temperature).
constexpr float kD2[2][2] = {{0.01f, 0.018f}, {0.04f, 0.072f}};

struct HumidityCoefficients {
    float c1, c2, c3, t1, t2;
};
constexpr HumidityCoefficients kHumidity[2] = {
    {-2.0468f, 0.0367f, -1.5955e-6f, 0.01f, 0.00008f},  // 12-bit humidity
    {-2.0468f, 0.5872f, -4.0845e-4f, 0.01f, 0.00128f},  // 8-bit humidity
};

constexpr char kNoWaitNote[] = "没有等待电平";

}  // namespace

CString TemperatureText(const CSHT11Settings& s, int so)
{
    const int unit = s.UnitIndex();
    const double t =
        static_cast<double>(kD1[s.VoltageIndex()][unit]) + static_cast<double>(kD2[s.ResolutionIndex()][unit]) * so;
    CString text;
    text.Format(unit == kShtFahrenheit ? "%.2f F" : "%.2f ℃", t);
    return text;
}

CString HumidityText(const CSHT11Settings& s, int so)
{
    const HumidityCoefficients& k = kHumidity[s.ResolutionIndex()];
    const double x = so;
    // The compensation is in degrees Celsius whatever unit the temperatures are shown in.
    const double rh = k.c1 + k.c2 * x + static_cast<double>(k.c3) * x * x +
                      (s.compensation - 25.0) * (static_cast<double>(k.t1) + static_cast<double>(k.t2) * x);
    CString text;
    text.Format("%.2f%%%%", rh);
    return text;
}

CString StatusText(int status, int language)
{
    const bool chinese = language == kPlugLanguageChinese;
    struct Part {
        int bit;
        const char *setChinese, *clearChinese, *setEnglish, *clearEnglish;
    };
    static const Part parts[] = {
        {6, "电压不足、", "电压足、", "Low power, ", "Power, "},
        {2, "正在加热、", "不加热、", "heating, ", "No heating, "},
        {1, "不从OTP加载、", "从OTP加载、", "Not load OTP, ", "Load OTP, "},
        {0, "8bit湿度/12bit温度", "12bit湿度/14bit温度", "8bit RH / 12bit T", "12bit RH / 14bit T"},
    };
    CString text;
    for (const Part& p : parts) {
        const bool set = ((status >> p.bit) & 1) != 0;
        text += chinese ? (set ? p.setChinese : p.clearChinese) : (set ? p.setEnglish : p.clearEnglish);
    }
    return text;
}

CString NoteLabel(const CSHT11Decoder& decoder, const SHT11Note& note)
{
    CString label = decoder.NoteText(note);
    label.Replace("%%", "%");
    return label;
}

CString CSHT11Decoder::NoteText(const SHT11Note& note) const
{
    const bool chinese = m_language == kPlugLanguageChinese;
    switch (note.kind) {
    case kShtNoteCommand:
        switch (note.subject) {
        case kShtTemperature: return chinese ? "采集温度" : "Get Temperature";
        case kShtHumidity: return chinese ? "采集湿度" : "Get Humidity";
        case kShtWriteStatus: return chinese ? "写状态寄存器" : "Set Status";
        case kShtReadStatus: return chinese ? "读状态寄存器" : "Get Status";
        case kShtReset: return chinese ? "软复位" : "Reset";
        default: return "保留命令";
        }
    case kShtNoteTemperature: return TemperatureText(m_textSettings, note.subject);
    case kShtNoteHumidity: return HumidityText(m_textSettings, note.subject);
    case kShtNoteStatus: return StatusText(note.subject, m_language);
    default: return kNoWaitNote;
    }
}

BOOL CSHT11Decoder::LoadBuses(const DecodeContext& context)
{
    return CheckBusWidth(sck, 1, context) && CheckBusWidth(data, 1, context);
}

bool CSHT11Decoder::ReadTransmissionStart(LONGLONG& position)
{
    // SCK: high, low, high, low; DATA falls in the first high, rises in the second, falls after.
    LONGLONG r1 = position, f1 = 0, r2 = 0, f2 = 0, d1 = 0, d2 = 0, d3 = 0;
    if (!NextRise(kSck, &r1)) return false;
    f1 = r1;
    if (!NextFall(kSck, &f1)) return false;
    r2 = f1;
    if (!NextRise(kSck, &r2)) return false;
    f2 = r2;
    if (!NextFall(kSck, &f2)) return false;
    d1 = r1;
    if (!NextFall(kData, &d1)) return false;
    d2 = d1;
    if (!NextRise(kData, &d2)) return false;
    d3 = d2;
    if (!NextFall(kData, &d3)) return false;
    // DATA at the second SCK fall is its level just before that sample: DATA may already take the
    // first command bit in the sample where SCK falls (d3 is then f2).
    const bool dataLevels =
        IsHighAt(kData, r1) && !IsHighAt(kData, f1) && !IsHighAt(kData, r2) && IsHighAt(kData, f2 - 1);
    const bool clockLevels = IsHighAt(kSck, d1) && IsHighAt(kSck, d2) && !IsHighAt(kSck, d3);
    if (!dataLevels || !clockLevels) return false;
    symbols.push_back({kShtStart, 0, r1, d3});
    position = d3;
    return true;
}

bool CSHT11Decoder::ReadByte(LONGLONG& position, int* value, int* ack)
{
    // The nine clocks are read change by change on the kept changes: k is the index of the first
    // change after the last clock edge read.
    size_t k = m_lines.FirstAfter(position);
    LONGLONG at = position, eighthFall = 0;
    int bits = 0;
    for (int i = 0; i < 9; ++i) {
        if (!StepToEdge(kSck, true, &k)) return false;
        const size_t riseAt = k++;
        const LONGLONG rise = m_lines.Position(riseAt);
        if (!StepToEdge(kSck, false, &k)) return false;
        const LONGLONG fall = m_lines.Position(k);
        // DATA is read in the middle of the clock's high time.
        bits = (bits << 1) | (IsDataHighBetween(riseAt, k, rise, (rise + fall) >> 1) ? 1 : 0);
        at = fall;
        ++k;
        if (i == 7) eighthFall = fall;
    }
    *value = bits >> 1;
    *ack = bits & 1;
    symbols.push_back({kShtByte, *value, position, eighthFall});
    symbols.push_back({kShtAck, *ack, eighthFall, at});
    position = at;
    return true;
}

bool CSHT11Decoder::StepToEdge(int line, bool high, size_t* k)
{
    // A one-channel line turns at each of its changes: the next one, or the one after it.
    const bool before = (m_lines.LevelsBefore(*k) & line) != 0;
    if (!m_lines.NextChangeOf(line, k)) return false;
    if (before != high) return true;
    ++*k;
    return m_lines.NextChangeOf(line, k);
}

bool CSHT11Decoder::IsDataHighBetween(size_t riseAt, size_t fallAt, LONGLONG rise, LONGLONG position)
{
    // Between the two clock edges only DATA changes: the level after the last of them up to
    // position. When the kept changes started afresh in between, the rise is no longer kept.
    if (riseAt >= fallAt || m_lines.Position(riseAt) != rise) return IsHighAt(kData, position);
    size_t j = riseAt + 1;
    while (j < fallAt && m_lines.Position(j) <= position)
        ++j;
    return (m_lines.LevelsAfter(j - 1) & kData) != 0;
}

bool CSHT11Decoder::ReadMeasurement(LONGLONG& position)
{
    LONGLONG p = position;
    // The sensor holds DATA high while it measures and pulls it low when done, before SCK moves.
    LONGLONG w1 = p, w2 = 0, s = p;
    if (!NextRise(kData, &w1)) return false;
    w2 = w1;
    if (!NextFall(kData, &w2) || !m_lines.NextOf(kSck, &s)) return false;
    if (w2 <= s) {
        symbols.push_back({kShtWait, 0, w1, w2});
        p = w2;
    } else {
        notes.push_back({0, kShtNoteNoWait, 0, p, s, &m_settings->busyColour});
    }
    int value = 0, ack = 0;
    if (!ReadByte(p, &value, &ack) || !ReadByte(p, &value, &ack)) return false;
    if (ack == 0 && !ReadByte(p, &value, &ack)) return false;  // the CRC follows an acknowledged LSB
    position = p;
    return true;
}

bool CSHT11Decoder::DecodeFrame(LONGLONG& position)
{
    LONGLONG p = position;
    int command = 0, ack = 0, value = 0;
    if (!ReadByte(p, &command, &ack) || ack != 0) return false;
    switch (command) {
    case kShtWriteStatus: ReadByte(p, &value, &ack); return false;
    case kShtReadStatus:
        if (ReadByte(p, &value, &ack) && ack == 0) ReadByte(p, &value, &ack);
        return false;
    case kShtReset: return false;  // a soft reset ends with its acknowledge
    default: position = p; return ReadMeasurement(position);
    }
}

bool CSHT11Decoder::NextEdge(int line, bool high, LONGLONG* position)
{
    // A one-channel line turns at each of its changes: the next one, or the one after it.
    bool before = false;
    if (!m_lines.NextOf(line, position, &before)) return false;
    return before != high || m_lines.NextOf(line, position);
}

BOOL CSHT11Decoder::Decode(const CSHT11Settings& settings, const DecodeContext& context, int language)
{
    m_settings = &settings;
    m_textSettings = settings;
    m_language = language;
    m_end = context.end;
    symbols.clear();
    notes.clear();
    m_lines.StartPair(sck, data, context);
    LONGLONG position = 0;
    while (position < m_end) {
        m_lines.ForgetBefore(position);  // the searches below start at position or later
        LONGLONG at = position;
        if (ReadTransmissionStart(at)) {
            // A completed measurement hands its end back; otherwise the scan goes on after the START.
            LONGLONG frame = at;
            position = DecodeFrame(frame) ? frame : at;
            continue;
        }
        if (!NextFall(kSck, &position)) break;
    }
    Annotate();
    return TRUE;
}

void CSHT11Decoder::Annotate()
{
    for (size_t i = 0; i + 1 < symbols.size(); ++i) {
        if (symbols[i].kind != kShtStart || symbols[i + 1].kind != kShtByte) continue;
        const int command = symbols[i + 1].value;
        AddCommandName(symbols[i + 1]);
        i += 2;  // the command's acknowledge
        if (command == kShtTemperature || command == kShtHumidity) {
            if (AddMeasurement(i, command)) i += 4;
        } else if (command == kShtWriteStatus || command == kShtReadStatus) {
            AddStatusText(i);
        }
    }
}

void CSHT11Decoder::AddCommandName(const SHT11Symbol& command)
{
    notes.push_back(
        {command.value, kShtNoteCommand, command.value, command.start, command.end, &m_settings->cmdColour});
}

bool CSHT11Decoder::AddMeasurement(size_t ack, int command)
{
    // Acknowledge, wait, most significant byte, its acknowledge, least significant byte.
    const int pattern[] = {kShtAck, kShtWait, kShtByte, kShtAck, kShtByte};
    if (ack + 4 >= symbols.size()) return false;
    for (size_t k = 0; k < 5; ++k)
        if (symbols[ack + k].kind != pattern[k]) return false;
    const SHT11Symbol& msb = symbols[ack + 2];
    const SHT11Symbol& lsb = symbols[ack + 4];
    const int so = msb.value * 256 + lsb.value;
    const int kind = command == kShtTemperature ? kShtNoteTemperature : kShtNoteHumidity;
    notes.push_back({so, kind, so, msb.start, lsb.end, &m_settings->dataColour});
    return true;
}

void CSHT11Decoder::AddStatusText(size_t ack)
{
    if (symbols[ack].kind != kShtAck || ack + 2 >= symbols.size()) return;
    const SHT11Symbol* status = symbols[ack + 1].kind == kShtByte   ? &symbols[ack + 1]
                                : symbols[ack + 2].kind == kShtByte ? &symbols[ack + 2]
                                                                    : nullptr;
    if (status == nullptr) return;
    notes.push_back({0, kShtNoteStatus, status->value, status->start, status->end, &m_settings->dataColour});
}
