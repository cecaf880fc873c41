#pragma once
// The trigger programs of the simulated analyzers' stand-in compiler ("Trigger.exe" in the build's
// program folder). The analyzers' own compiler and program format belong to their firmware; the
// stand-in compiles nothing, it wraps the trigger text in a form that no analyzer takes for one
// of its programs and that the simulated analyzers check when the program is loaded:
//   offset 0   the 8 bytes "VYNSIMTP"
//   offset 8   u32 the model code the compiler was started with (8352 QXK8322A, 8321 QX8351)
//   offset 12  u32 n, the length of the text
//   offset 16  the n bytes of the text, then zeros up to a whole number of 32-bit words
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vynsim::standin {

inline constexpr char kProgramTag[8] = {'V', 'Y', 'N', 'S', 'I', 'M', 'T', 'P'};
inline constexpr size_t kProgramHeaderSize = 16;

struct TriggerProgram {
    uint32_t modelCode = 0;
    std::string text;
};

inline size_t WholeWords(size_t bytes) { return (bytes + 3) / 4 * 4; }

inline std::vector<uint8_t> EncodeTriggerProgram(uint32_t modelCode, std::string_view text)
{
    std::vector<uint8_t> program(kProgramHeaderSize + WholeWords(text.size()), 0);
    const auto length = static_cast<uint32_t>(text.size());
    std::memcpy(program.data(), kProgramTag, sizeof kProgramTag);
    std::memcpy(program.data() + 8, &modelCode, 4);
    std::memcpy(program.data() + 12, &length, 4);
    // Copied element by element into the vector's own range, whose bounds the compiler sees: a
    // memcpy to the offset made GCC 12 at -O1 warn of a size past any object.
    std::copy(text.begin(), text.end(), program.begin() + kProgramHeaderSize);
    return program;
}

// The program, or nothing when the bytes are not a whole stand-in program.
inline std::optional<TriggerProgram> DecodeTriggerProgram(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kProgramHeaderSize || std::memcmp(bytes.data(), kProgramTag, sizeof kProgramTag) != 0)
        return std::nullopt;
    TriggerProgram program;
    uint32_t length = 0;
    std::memcpy(&program.modelCode, bytes.data() + 8, 4);
    std::memcpy(&length, bytes.data() + 12, 4);
    if (length > bytes.size() - kProgramHeaderSize || bytes.size() != kProgramHeaderSize + WholeWords(length))
        return std::nullopt;
    program.text.assign(reinterpret_cast<const char*>(bytes.data()) + kProgramHeaderSize, length);
    return program;
}

}  // namespace vynsim::standin
