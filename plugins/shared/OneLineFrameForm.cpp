#include "OneLineFrameForm.h"

const std::vector<LanguageText> kOneLineBaudRates{
    SameText("300"),  SameText("600"),   SameText("1200"),  SameText("2400"),  SameText("4800"),
    SameText("9600"), SameText("19200"), SameText("38400"), SameText("57600"), SameText("115200")};

SetupForm OneLineFrameForm(LanguageText caption, const OneLineFrameIds& ids, std::vector<SetupRow> ownRows,
                           SetupRow colours, std::vector<SetupRow> nameRows, const OneLineFrameTexts& texts)
{
    std::vector<SetupRow> rows{GroupRow(texts.busGroup), BusRow(texts.bus, ids.bus, "bus")};
    if (ids.baudRate != 0)
        rows.push_back(ListNumberRow({"波特率", "BaudRate"}, ids.baudRate, "baudRate", kOneLineBaudRates));
    rows.insert(rows.end(), ownRows.begin(), ownRows.end());
    rows.push_back(GroupRow(texts.resultGroup));
    if (nameRows.empty()) nameRows.push_back(TextRow({"名称", "Name"}, ids.name, "rowName"));
    rows.insert(rows.end(), nameRows.begin(), nameRows.end());
    const std::vector<SetupRow> result{
        PositionRow(texts.position, ids.position, "rowPosition", {"bus"},
                    {{"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}}),
        DisplayFormatRow({ids.hex, ids.decimal, ids.ascii}, "displayFormat", {"显示格式", "Display"}, texts.formats),
        GroupRow(texts.colourGroup),
        std::move(colours),
        GroupRow(texts.saveGroup),
        CsvRow(texts.save, {ids.saveCsv, ids.csvPath, ids.browse}, {"saveCsv", "csvPath"}),
    };
    rows.insert(rows.end(), result.begin(), result.end());
    return SetupForm{caption, std::move(rows), {{{"总线", "line"}, "bus", 1}}};
}

BOOL ApplyLineBus(CBusReader& line, int bus)
{
    line.busIndex = bus;
    return TRUE;
}
