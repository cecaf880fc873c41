// The asynchronous data-link walk: the characters told as the PhL row is appended, read as
// telegrams. Apart from the character read, which keeps the timeline's item put inline in its
// loop: the telegrams' many groups of fields in the same file took the compiler's room for that.
#include <utility>

#include "ProfiDecoder.h"
#include "ProfiTelegram.h"

using namespace profi_telegram;

void CProfiDecoder::DecodeTelegrams()
{
    dll.Clear();
    m_characters.clear();
    m_nextCharacter = 0;
    m_walkEnded = false;
    m_skipping = false;
    m_gapSinceData = false;
    m_itemsSinceData = 2;
    m_lastType = kIdleItemType;
    DecodeCharacters();
    WalkTelegrams(0);
    dll.Push({kIdleItemType, 0, dll.LastEnd(), m_end});
}

void CProfiDecoder::WalkTelegrams(size_t lookAhead)
{
    const auto waiting = [&] { return lookAhead > 0 && m_nextCharacter + lookAhead >= m_characters.size(); };
    while (!m_walkEnded) {
        if (m_skipping) {
            // Characters sent back to back belong to one telegram; a gap ends it.
            while (m_nextCharacter < m_characters.size() && !m_characters[m_nextCharacter].gapBefore)
                ++m_nextCharacter;
            if (lookAhead > 0 && m_nextCharacter == m_characters.size()) break;  // the gap may come later
            m_skipping = false;
        }
        if (waiting()) break;
        // Out of characters: the walk is done.
        if (!IsReadable(m_nextCharacter) || !DecodeAsyncTelegram(m_nextCharacter)) m_walkEnded = true;
    }
    // The characters walked are not read again.
    if (m_nextCharacter >= kWalkEvery) {
        m_characters.erase(m_characters.begin(), m_characters.begin() + static_cast<std::ptrdiff_t>(m_nextCharacter));
        m_nextCharacter = 0;
    }
}

bool CProfiDecoder::DecodeAsyncTelegram(size_t first)
{
    const int sd = m_characters[first].value;
    if (!IsStartDelimiter(sd)) {
        SkipToGap(first + 1);
        return true;
    }
    const std::span<const int> head = TelegramHead(sd);
    // SD2's length is its first character after the delimiter.
    int length = 0;
    if (sd == kProfiSd2) {
        if (!IsReadable(first + 1)) return false;
        length = m_characters[first + 1].value;
    }
    // The characters after the delimiter: the head, the data, then FCS and ED where checked.
    const bool checked = IsChecked(sd);
    const size_t last = first + head.size() + static_cast<size_t>(TelegramDataBytes(sd, length)) + (checked ? 2 : 0);
    // A telegram whose length runs past the characters, or on into the next telegram (no end
    // delimiter where it ends), is dropped; the walk goes on at the next gap after its start
    // delimiter, where the telegram after a cut or faulty one begins. (The ends never fall: the
    // last character readable, all before it are.)
    if (!IsReadable(last) || (checked && m_characters[last].value != kProfiEndDelimiter)) {
        SkipToGap(first + 1);
        return true;
    }
    PushCharacterFields(first, last);
    m_nextCharacter = last + 1;
    return true;
}

void CProfiDecoder::PushCharacterFields(size_t first, size_t last)
{
    const Character* const delimiter = &m_characters[first];
    const Character* const end = delimiter + (last - first) + 1;
    // One sample after the last end the delimiter's field keeps no idle item before it
    // (OpenTelegram), where AppendGroup would put one.
    if (delimiter->start == dll.LastEnd() + 1) {
        PushFieldsApart(delimiter, end);
        return;
    }
    switch (delimiter->value) {
    case kProfiSd1:
        PushOpeningGroup<kProfiSd1, 0>(delimiter, std::make_index_sequence<kFixedFields<kProfiSd1>>());
        break;
    case kProfiSd2: PushVariableTelegram(delimiter, end); break;
    case kProfiSd3:
        PushOpeningGroup<kProfiSd3, kFixedDataBytes>(delimiter, std::make_index_sequence<kFixedFields<kProfiSd3>>());
        break;
    case kProfiSd4:
        PushOpeningGroup<kProfiSd4, 0>(delimiter, std::make_index_sequence<kFixedFields<kProfiSd4>>());
        break;
    default: PushOpeningGroup<kProfiSc, 0>(delimiter, std::make_index_sequence<0>()); break;
    }
}

template <int sd, size_t dataBytes, size_t... k>
void CProfiDecoder::PushOpeningGroup(const Character* delimiter, std::index_sequence<k...>)
{
    dll.AppendGroup(ResultItem{kProfiFieldSd, sd, delimiter->start, delimiter->end},
                    FieldOf(kFieldType<sd, k, dataBytes>, delimiter + 1 + k)...);
}

void CProfiDecoder::PushVariableTelegram(const Character* delimiter, const Character* end)
{
    constexpr size_t kHead = TelegramHead(kProfiSd2).size();
    PushOpeningGroup<kProfiSd2, 0>(delimiter, std::make_index_sequence<kHead>());
    const Character* data = delimiter + 1 + kHead;
    const Character* const dataEnd = end - 2;
    for (; dataEnd - data >= static_cast<std::ptrdiff_t>(kDataGroup); data += kDataGroup)
        PushDataGroup(data, std::make_index_sequence<kDataGroup>());
    for (; data < dataEnd; ++data)
        dll.Push(FieldOf(kProfiFieldData, data));
    dll.AppendGroup(FieldOf(kProfiFieldFcs, end - 2), FieldOf(kProfiFieldEd, end - 1));
}

template <size_t... k>
void CProfiDecoder::PushDataGroup(const Character* first, std::index_sequence<k...>)
{
    dll.AppendGroup(FieldOf(kProfiFieldData, first + k)...);
}

void CProfiDecoder::PushFieldsApart(const Character* delimiter, const Character* end)
{
    const int sd = delimiter->value;
    ResultItem opening[2];
    const size_t opened = OpenTelegram(opening, sd, delimiter->start, delimiter->end);
    for (size_t k = 0; k < opened; ++k)
        dll.Push(opening[k]);
    const auto fields = static_cast<size_t>(end - delimiter - 1);
    const size_t dataBytes = fields - TelegramHead(sd).size() - (IsChecked(sd) ? 2 : 0);
    for (size_t k = 0; k < fields; ++k)
        dll.Push(FieldOf(FieldType(sd, k, dataBytes), delimiter + 1 + k));
}

bool CProfiDecoder::IsReadable(size_t index) const
{
    // A character whose data ends at the capture end is the last.
    return index < m_characters.size() && m_characters[index].dataEnd < m_end;
}

void CProfiDecoder::SkipToGap(size_t next)
{
    m_nextCharacter = next;
    m_skipping = true;
}
