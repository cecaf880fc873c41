/*
 * Builds the settings rows shared by the one-line frame decoders, and the small pieces that tie a
 * dialog to its line. Rows are appended in display order: bus, optional baud rate, the plug-in's
 * own rows, then the result, colour and save groups.
 */
#include "OneLineFrameForm.h"

const std::vector<LanguageText> kOneLineBaudRates{
    SameText("300"),  SameText("600"),   SameText("1200"),  SameText("2400"),  SameText("4800"),
    SameText("9600"), SameText("19200"), SameText("38400"), SameText("57600"), SameText("115200")};

std::vector<DeclaredRow> OneLineFrameRows(const OneLineFrameIds& ids, const OneLineFrameSettings& settings,
                                          std::vector<DeclaredRow> ownRows, DeclaredRow colours,
                                          std::vector<DeclaredRow> nameRows, const OneLineFrameTexts& texts)
{
    std::vector<DeclaredRow> rows{GroupRow(texts.busGroup), Edits(BusRow(texts.bus, ids.bus, nullptr), {settings.bus})};
    // An id of 0 leaves the row out, and settings.baudRate is then never read.
    if (ids.baudRate != 0)
        rows.push_back(Edits(ListNumberRow({"波特率", "BaudRate"}, ids.baudRate, nullptr, kOneLineBaudRates),
                             {settings.baudRate}));
    rows.insert(rows.end(), ownRows.begin(), ownRows.end());
    rows.push_back(GroupRow(texts.resultGroup));
    // The default name row goes in only when the caller passed none, so ids.name and
    // settings.rowName matter only then.
    if (nameRows.empty()) nameRows.push_back(Edits(TextRow({"名称", "Name"}, ids.name, nullptr), {settings.rowName}));
    rows.insert(rows.end(), nameRows.begin(), nameRows.end());
    // The colour row is moved into this list, so colours must not be read afterwards.
    const std::vector<DeclaredRow> result{
        Edits(PositionRow(texts.position, ids.position, nullptr, {settings.bus.field.name},
                          {{"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}}),
              {settings.rowPosition}),
        Edits(DisplayFormatRow({ids.hex, ids.decimal, ids.ascii}, nullptr, {"显示格式", "Display"}, texts.formats),
              {settings.displayFormat}),
        GroupRow(texts.colourGroup),
        std::move(colours),
        GroupRow(texts.saveGroup),
        Edits(CsvRow(texts.save, {ids.saveCsv, ids.csvPath, ids.browse}, {}), {settings.saveCsv, settings.csvPath}),
    };
    rows.insert(rows.end(), result.begin(), result.end());
    return rows;
}

SetupForm OneLineFrameSetup(LanguageText caption) { return SetupForm{caption, {}, {{{"总线", "line"}, "bus", 1}}}; }

// Only stores the index and always succeeds; no samples are loaded here.
BOOL ApplyLineBus(CBusReader& line, int bus)
{
    line.busIndex = bus;
    return TRUE;
}
