#include "OneLineFrameForm.h"

const std::vector<LanguageText> kOneLineBaudRates{
    SameText("300"),  SameText("600"),   SameText("1200"),  SameText("2400"),  SameText("4800"),
    SameText("9600"), SameText("19200"), SameText("38400"), SameText("57600"), SameText("115200")};

SetupForm OneLineFrameForm(LanguageText caption, const OneLineFrameIds& ids, std::vector<SetupRow> ownRows,
                           SetupRow colours)
{
    std::vector<SetupRow> rows{
        GroupRow({"总线设置", "Bus Property"}),
        BusRow({"总线", "Source Signal"}, ids.bus, "bus"),
        ListNumberRow({"波特率", "BaudRate"}, ids.baudRate, "baudRate", kOneLineBaudRates),
    };
    rows.insert(rows.end(), ownRows.begin(), ownRows.end());
    const std::vector<SetupRow> result{
        GroupRow({"虚拟总线设置", "Result Setup"}),
        TextRow({"名称", "Name"}, ids.name, "rowName"),
        PositionRow({"显示位置", "Location"}, ids.position, "rowPosition", {"bus"},
                    {{"在数据总线上面", "Before DATA Bus"}, {"在数据总线下面", "After DATA Bus"}}),
        DisplayFormatRow({ids.hex, ids.decimal, ids.ascii}, "displayFormat"),
        GroupRow({"颜色设置", "Color Setup"}),
        std::move(colours),
        GroupRow({"文件保存", "SaveFile"}),
        CsvRow({"保存为CSV文件", "Save As CSV File"}, {ids.saveCsv, ids.csvPath, ids.browse}, {"saveCsv", "csvPath"}),
    };
    rows.insert(rows.end(), result.begin(), result.end());
    return SetupForm{caption, std::move(rows), {{{"总线", "line"}, "bus", 1}}};
}
