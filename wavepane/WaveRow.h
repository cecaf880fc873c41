#pragma once
// The display's own rows: CWaveRow (the common fields), CBusRow (one bus of the host's bus array)
// and CChannelRow (one channel of an expanded bus). Rows reach the capture through a RowContext
// that the display control keeps up to date; the channel set a row draws is always read from the
// host's bus array at draw time.
#include <memory>
#include <vector>

#include "BusDef.h"
#include "ChannelMask.h"
#include "ISampleSource.h"
#include "WaveRowFields.h"
#include "wavepane/RowRecord.h"
#include "wavepane/TimeBase.h"
#include "wavepane/WavePaneExport.h"

class CArchive;
class CBusRow;

// What rows need of the display control.
struct WAVEPANE_API RowContext {
    BusArray* buses = nullptr;
    ISampleSource* source = nullptr;
    TimeBase base;
    bool inverse = false;

    // The bus def of an index, or null when the index lies outside the array (or there is none).
    BusDef* Bus(int index) const;
};

inline constexpr COLORREF kSelectedRowColour = 0x00FF00;
inline constexpr COLORREF kDefaultRowColour = 0xFFFFFF;
// Under inverse display colours are drawn as their complement (low 24 bits).
inline COLORREF InvertColour(COLORREF colour) { return ~colour & 0xFFFFFF; }

class WAVEPANE_API CWaveRow : public CWaveRowFields {
public:
    explicit CWaveRow(const RowContext* context) : m_context(context) {}

    int Draw(CDC*, int, LONGLONG, LONGLONG) override { return 0; }
    virtual void Serialize(CArchive& ar);

    int GetFormat() const { return m_format; }
    void SetFormat(int format) { m_format = format; }
    // The channels this row shows (the host's current bus mask); empty when there is none.
    virtual ChannelMask ChannelSet() const { return {}; }

protected:
    RowRecord ToRowRecord() const;
    void FromRowRecord(const RowRecord& record);
    // The row's pen and text colour: green when selected, inverted under inverse display.
    COLORREF PenColour(COLORREF colour) const;
    COLORREF TextColour(COLORREF colour) const;

    const RowContext* m_context;
    int m_format = 0;
};

class WAVEPANE_API CChannelRow : public CWaveRow {
public:
    CChannelRow(int channel, CBusRow* parent);

    int Draw(CDC* dc, int top, LONGLONG first, LONGLONG last) override;
    void Serialize(CArchive& ar) override;
    ChannelMask ChannelSet() const override;

    int GetChannel() const { return m_channel; }
    void SetChannel(int channel) { m_channel = channel; }
    CBusRow* GetParent() const { return m_parent; }
    COLORREF GetColour() const { return m_colour; }
    void SetColour(COLORREF colour) { m_colour = colour; }
    ChannelRowRecord ToRecord() const;
    void FromRecord(const ChannelRowRecord& record);

private:
    int m_channel;
    CBusRow* m_parent;
    COLORREF m_colour = kDefaultRowColour;
};

class WAVEPANE_API CBusRow : public CWaveRow {
public:
    // Named and masked after bus `busIndex` when the index is valid; channel rows for a mask of
    // two channels or more.
    CBusRow(const RowContext* context, int busIndex);
    ~CBusRow() override;

    int Draw(CDC* dc, int top, LONGLONG first, LONGLONG last) override;
    void Serialize(CArchive& ar) override;
    ChannelMask ChannelSet() const override;  // the bus mask

    const ChannelMask& GetMask() const { return m_mask; }
    void SetMask(const ChannelMask& mask) { m_mask = mask; }
    int GetBusIndex() const { return m_busIndex; }
    void SetBusIndex(int index) { m_busIndex = index; }
    BOOL IsExpanded() const { return m_expanded; }
    void SetExpanded(BOOL expanded) { m_expanded = expanded; }
    COLORREF GetColour() const { return m_colour; }
    void SetColour(COLORREF colour) { m_colour = colour; }
    const RowContext* Context() const { return m_context; }

    int ChannelRowCount() const { return static_cast<int>(m_channels.size()); }
    CChannelRow* ChannelRowAt(int k) const { return m_channels[static_cast<size_t>(k)].get(); }
    // Drops every channel row and makes one per channel of the mask when it has two or more.
    void RecreateChannelRows();
    // Removes and deletes channel row k; later rows are renumbered (and renamed when they still
    // bear their generated name).
    void DeleteChannelRow(int k);
    // Names the channel rows "<bus>[k]".
    void RenameChannelRows();

    BusRowRecord ToRecord() const;
    void FromRecord(const BusRowRecord& record);

private:
    ChannelMask m_mask;
    int m_busIndex;
    BOOL m_expanded = TRUE;
    COLORREF m_colour = kDefaultRowColour;
    std::vector<std::unique_ptr<CChannelRow>> m_channels;
};

WAVEPANE_API CString ChannelRowName(const CString& busName, int k);
