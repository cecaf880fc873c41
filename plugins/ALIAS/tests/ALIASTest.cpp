// The value-alias plug-in: stretches of a parallel bus under their aliases, the record, the
// settings dialog with the table editor, ".als" files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "ALIASPlug.h"
#include "AliasEditDlg.h"
#include "KitChecks.h"
#include "PlugCapture.h"
#include "platform/testkit/UiTestKit.h"

using namespace alias_ids;
using vyn::testkit::Click;
using vyn::testkit::ModalDriver;

namespace {

// A 4-channel bus (channels 0-3, channel 0 the lowest bit) taking the values at the positions.
struct Bus : PlugCapture {
    // The base class is built first from the finished signal and told the channel count; the bus
    // list is replaced after that. Each value holds from its position until the next pair's, the
    // last one until end.
    explicit Bus(const std::vector<std::pair<LONGLONG, unsigned>>& values, LONGLONG end)
        : PlugCapture(Build(values, end), 4)
    {
        // Whatever list the base set up is dropped, so index 0 is bus D, the index the tests below
        // select.
        buses.clear();
        PlugBusEntry bus;
        bus.Name = "D";
        for (int c = 0; c < 4; ++c)
            bus.Mask.set(c);
        buses.push_back(bus);
    }
    // Static because it runs while the base class is still being constructed, when no member of
    // Bus may be used yet.
    static std::unique_ptr<CEdgeCapture> Build(const std::vector<std::pair<LONGLONG, unsigned>>& values, LONGLONG end)
    {
        CSignalBuilder signal(4);
        // Bit c of a value drives channel c: 0x5 sets channels 0 and 2 high and 1 and 3 low. All
        // four channels are set at each position, even those whose level stays the same.
        for (const auto& [at, value] : values)
            for (int c = 0; c < 4; ++c)
                signal.Set(c, at, (value >> c) & 1u);
        return signal.Build(end);
    }
};

// Wraps the rows in the table tags, with CRLF after the opening tag and each row but none after
// the closing tag. The dialog test below expects the same layout from the editor.
CString Table(std::initializer_list<const char*> rows)
{
    CString text = "<ALIASTABLE>\r\n";
    for (const char* row : rows)
        text += CString(row) + "\r\n";
    return text + "</ALIASTABLE>";
}

// Flattens the plug-in's items into "start-end text" strings, so one vector comparison checks
// positions, texts, order and count together. The capture has to be analyzed first.
std::vector<std::string> Listed(CAliasPlug& plug)
{
    std::vector<std::string> out;
    for (const DecodedItem& item : PlugCapture::Items(plug))
        out.push_back(std::to_string(item.start) + "-" + std::to_string(item.end) + " " + item.text);
    return out;
}

TEST(AliasPlug, StretchesShowTheirAliasesOrHide)
{
    // Five stretches of 100 samples. By the table below, 0x3 and 0xA have a shown alias, 0x5 a
    // hidden one, and 0x0 and 0x7 none.
    Bus capture({{0, 0x0}, {100, 0x3}, {200, 0x7}, {300, 0x5}, {400, 0xA}}, 500);
    CAliasPlug plug;
    CAliasSettings& s = plug.GetSettings();
    s.busIndex = 0;
    // The last row's pattern is binary with one free bit: 101?b covers 1010 and 1011, so the value
    // 0xA at 400 matches it.
    s.tableText = Table({R"(<ALIAS DATA="0x3" VALUE="three" COLOR="255;0;0" SHOW="1"/>)",
                         R"(<ALIAS DATA="0x5" VALUE="five" COLOR="0;0;255" SHOW="0"/>)",
                         R"(<ALIAS DATA="101?b" VALUE="ten or eleven" COLOR="0;255;0" SHOW="1"/>)"});
    // Assigning the table text does not touch the lookup that values are matched against, so it
    // has to be rebuilt by hand here.
    s.RebuildLookup();
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    ASSERT_EQ(rows.Count, 1);
    EXPECT_STREQ(rows.Rows[0].Name, "BUS");
    // Without values shown, only the aliases; the hidden alias stays hidden either way.
    EXPECT_EQ(Listed(plug), (std::vector<std::string>{"100-200 three", "400-500 ten or eleven"}));
    // While drawing, a stretch drawn as an item and shorter than half a pixel (150 samples here)
    // moves the walk on by half a pixel after its end; a hidden one does not.
    std::vector<LONGLONG> starts;
    // Traced: 0-100 is hidden, so the walk goes straight on to 100. The stretch 100-200 is drawn
    // and is shorter than 150, so the walk resumes at 200 + 150 = 350. That skips 200-300 and
    // lands inside the hidden 300-400, which is reported from 350; 400 follows.
    plug.WalkStretches(0, 500, 150, [&](const CAliasPlug::Stretch& st) { starts.push_back(st.start); });
    EXPECT_EQ(starts, (std::vector<LONGLONG>{0, 100, 350, 400}));
    // The new settings show in the next listing without another Analyze. Format 1 writes the bare
    // digits "0" and "7"; 0x5 is still missing because its row has SHOW="0".
    s.showUnaliased = 1;
    s.displayFormat = 1;
    EXPECT_EQ(Listed(plug),
              (std::vector<std::string>{"0-100 0", "100-200 three", "200-300 7", "400-500 ten or eleven"}));
}

TEST(AliasPlug, CharacterFormatAndNoTable)
{
    Bus capture({{0, 0x4}, {10, 0x1}}, 20);
    CAliasPlug plug;
    plug.GetSettings().busIndex = 0;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    EXPECT_TRUE(Listed(plug).empty());  // an empty table, values not shown: one idle line
    plug.GetSettings().showUnaliased = 1;
    // The display format is left at its default here, which writes the value with a 0x prefix.
    EXPECT_EQ(Listed(plug), (std::vector<std::string>{"0-10 0x4", "10-20 0x1"}));
}

TEST(AliasSettings, RecordAndTableText)
{
    ExpectSettingsRoundTrip<CAliasSettings>();
    ExpectFormNamesItsFields<CAliasSettings>();
    CAliasSettings written;
    // The ? stands for one hex digit, so 0x21 matches below: its high digit is free and its low
    // digit is 1.
    written.tableText = Table({R"(<ALIAS DATA="0x?1" VALUE="one" COLOR="0;255;0" SHOW="1"/>)"});
    CAliasSettings read;
    ASSERT_TRUE(kit_checks::LoadRecord(kit_checks::StoreSettings(written), read));
    AliasMatch match;
    EXPECT_TRUE(read.lookup.Find(0x21, &match));  // the lookup is rebuilt on load
    EXPECT_EQ(match.alias, "one");
    // A table text beyond the bound is refused, the record kept.
    written.tableText = CString(std::string(kMaxAliasTextBytes + 1, ' ').c_str());
    CAliasSettings kept;
    EXPECT_FALSE(kit_checks::LoadRecord(kit_checks::StoreSettings(written), kept));
    EXPECT_TRUE(kept.tableText.IsEmpty());
}

TEST(AliasFiles, ImportKeepsTheTableOnFailureAndSaysWhy)
{
    const std::string folder = ::testing::TempDir();
    const CString good = (folder + "/good.als").c_str(), bad = (folder + "/bad.als").c_str();
    CAliasEntry row;
    row.data = "0x12";
    row.value = "A&B";
    CString why;
    ASSERT_TRUE(ExportAliasFile(good, {row}, &why)) << why.GetString();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the import reads it. Its row has DATA but lacks the other three attributes.
    std::ofstream(bad.GetString()) << "<ALIASTABLE><ALIAS DATA=\"1\"/></ALIASTABLE>";
    CAliasList rows;
    ASSERT_TRUE(ImportAliasFile(good, &rows, &why)) << why.GetString();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, "A&B");  // escaped in the file, not dropped
    EXPECT_FALSE(ImportAliasFile(bad, &rows, &why));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_NE(why.str().find("row 1 lacks one of DATA, VALUE, COLOR and SHOW"), std::string::npos);
    EXPECT_FALSE(ImportAliasFile((folder + "/missing.als").c_str(), &rows, &why));
    EXPECT_NE(why.str().find("could not be opened"), std::string::npos);
    std::remove(good.GetString());
    std::remove(bad.GetString());
}

// Runs the same clicks twice. The editor is closed with OK both times; what differs is the answer
// to the settings dialog around it, and that decides whether the plug-in's settings change.
TEST(AliasDialogs, TheEditorsRowsCountOnlyWhenBothDialogsSayOk)
{
    Bus capture({{0, 0x1}}, 10);
    vyn::testkit::FakeDialogs boxes;
    for (const int settingsAnswer : {IDCANCEL, IDOK}) {
        // The recorder outlives both passes and keeps earlier boxes, so the count is compared with
        // its value at the start of the pass.
        const size_t boxesBefore = boxes.Boxes().size();
        CAliasPlug plug;
        plug.SetLanguage(kPlugLanguageEnglish);
        ModalDriver modal;
        // Both handlers must be queued before ShowSetup blocks. They are used in order: the first
        // serves the settings dialog, the second the editor that opens during the click on
        // kEditTable.
        modal.Then([&](CWnd& dialog) {
            Click(dialog, IDOK);  // refused: the capture has no bus 1, so none is chosen
            static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kBus))->SetCurSel(0);
            // SetCurSel does not send CBN_SELCHANGE to the parent, so the notification is sent by
            // hand; the position list has to be filled before an entry is picked from it.
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kBus, CBN_SELCHANGE), 0);  // the positions of bus 0
            static_cast<CComboBox*>(vyn::testkit::FindControl(dialog, kPosition))->SetCurSel(1);
            Click(dialog, kEditTable);  // the editor runs modally inside
            Click(dialog, settingsAnswer);
            return settingsAnswer;
        });
        modal.Then([&](CWnd& editor) {
            vyn::testkit::SetText(editor, alias_edit_ids::kPattern, "0x1");
            vyn::testkit::SetText(editor, alias_edit_ids::kAlias, "on");
            Click(editor, alias_edit_ids::kAdd);
            // A second row is added so that removal has a target and the first row can be seen to
            // survive.
            vyn::testkit::SetText(editor, alias_edit_ids::kAlias, "dropped");
            Click(editor, alias_edit_ids::kAdd);
            auto* list = static_cast<CListCtrl*>(vyn::testkit::FindControl(editor, alias_edit_ids::kTable));
            // Remove acts on the selected row; index 1 is the row added second.
            list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
            Click(editor, alias_edit_ids::kRemove);
            Click(editor, IDOK);
            return IDOK;
        });
        // ShowSetup returns once both handlers have run. Comparing with FALSE turns its BOOL into
        // a bool that can be compared with the expected answer.
        EXPECT_EQ(plug.ShowSetup(&capture.info) != FALSE, settingsAnswer == IDOK);
        ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1);
        EXPECT_STREQ(boxes.Boxes().back().text, "Please choose a bus.");
        const CAliasSettings& s = plug.GetSettings();
        // The editor's OK handed its row to the settings dialog, yet cancelling that dialog leaves
        // the plug-in's table and position as they were.
        if (settingsAnswer == IDCANCEL) {
            EXPECT_TRUE(s.tableText.IsEmpty());
            EXPECT_EQ(s.rowPosition, 0);
            continue;
        }
        EXPECT_EQ(s.rowPosition, 1);  // after bus 0
        EXPECT_EQ(s.busIndex, 0);
        // The test set neither colour nor check box, so COLOR and SHOW are what the editor gives a
        // new row.
        EXPECT_STREQ(
            s.tableText,
            "<ALIASTABLE>\r\n<ALIAS DATA=\"0x1\" VALUE=\"on\" COLOR=\"0;255;0\" SHOW=\"1\"/>\r\n</ALIASTABLE>");
        // The test makes no RebuildLookup call here: accepting the dialog has to bring the lookup
        // in line with the new text.
        AliasMatch match;
        EXPECT_TRUE(s.lookup.Find(0x1, &match));
    }
}

TEST(AliasDialogs, TemplatesFitAndIdentity)
{
    CAliasPlug plug;
    ExpectTemplatesFit(AfxGetInstanceHandle(), kPlugSetupDialog);
    ExpectTemplatesFit(AfxGetInstanceHandle(), alias_edit_ids::kChineseTemplate);
    char text[kPlugTextSize];
    // Read before any SetLanguage call, so this is the name in the default language, Chinese.
    plug.GetName(text);
    EXPECT_STREQ(text, "别名表");
    plug.SetLanguage(kPlugLanguageEnglish);
    plug.GetName(text);
    EXPECT_STREQ(text, "ALIAS");
    plug.GetVersion(text);
    EXPECT_STREQ(text, "1.2");
}

// The table's COLOR cell is filled with the row's colour (no "r;g;b" text); the Chinese editor
// explains its controls in tooltips, the English one does not, nor does the English check box.
TEST(AliasDialogs, ColourCellsAndTooltips)
{
    constexpr COLORREF kMagenta = RGB(255, 0, 255);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        CAliasList rows(1);
        rows[0].data = "0x1";
        rows[0].value = "one";
        rows[0].colour = kMagenta;
        CAliasEditDlg editor(rows, language, nullptr);
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            CWnd& table = *vyn::testkit::FindControl(dialog, alias_edit_ids::kTable);
            const vyn::testkit::Image image = vyn::testkit::Render(table);
            // Counts exact matches over the whole rendered table. The threshold of 100 pixels asks
            // for a filled area, which a few stray pixels would not reach.
            EXPECT_GT(image.Count(kMagenta, RECT{0, 0, image.width, image.height}), 100);
            const bool chinese = language == kPlugLanguageChinese;
            for (UINT id :
                 {alias_edit_ids::kImport, alias_edit_ids::kExport, alias_edit_ids::kPattern, alias_edit_ids::kAlias,
                  alias_edit_ids::kShown, alias_edit_ids::kAdd, alias_edit_ids::kRemove, alias_edit_ids::kModify})
                EXPECT_EQ(vyn::testkit::GetToolTip(dialog, id).IsEmpty(), !chinese) << id;
            EXPECT_STREQ(vyn::testkit::GetToolTip(dialog, alias_edit_ids::kImport),
                         chinese ? "导入已经保存过的别名表" : "");
            return IDCANCEL;
        });
        editor.DoModal();
    }
    Bus capture({{0, 0x1}}, 10);
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        CAliasPlug plug;
        plug.SetLanguage(language);
        // Declared outside the handler so that the text can still be checked after the dialog has
        // closed.
        CString tip;
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            tip = vyn::testkit::GetToolTip(dialog, kShowUnaliased);
            return IDCANCEL;
        });
        plug.ShowSetup(&capture.info);
        EXPECT_EQ(tip.IsEmpty(), language != kPlugLanguageChinese);
    }
}

TEST(AliasDialogs, Pictures)
{
    Bus capture({{0, 0x1}}, 10);
    CAliasPlug plug;
    SaveSetupPictures(plug, &capture.info, "ALIAS");
    // The editor's pictures are written when this variable names a folder; otherwise the test ends
    // here and passes.
    const char* folder = std::getenv("VYN_PICTURES");
    if (folder == nullptr) return;
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        // The first row keeps the defaults of a new entry; the second shows a wildcard pattern and
        // a hidden alias.
        CAliasList rows(2);
        rows[1].data = "0x?1";
        rows[1].value = "odd";
        rows[1].show = 0;
        CAliasEditDlg editor(rows, language, nullptr);
        ModalDriver modal;
        modal.Then([&](CWnd& dialog) {
            const std::string path =
                std::string(folder) + "/ALIAS-editor-" + (language == kPlugLanguageChinese ? "zh" : "en") + ".png";
            EXPECT_TRUE(vyn::testkit::RenderToPng(dialog, path.c_str()));
            return IDCANCEL;
        });
        editor.DoModal();
    }
}

}  // namespace
