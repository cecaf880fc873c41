// The words the plug-ins' settings dialogs show: the position entries, the display-format radios
// and the tooltips, each plug-in in its own words and both languages. Each plug-in is loaded from
// its .plu and its dialog opened as the program opens it, on a capture of six one-channel buses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EdgeCapture.h"
#include "ILogicPlug.h"
#include "LoadedPlug.h"
#include "platform/core/DynamicLibrary.h"
#include "platform/testkit/UiTestKit.h"

namespace {

// The test sorts a table of expected words by plug-in and language, so that each dialog is opened
// once for all its rows. For each group it loads the plug-in, sets the language and queues a
// callback that checks the words and then cancels the dialog. This value tells ShownText which
// part of a control to read for a row, and the result must equal the row's text exactly.
enum class Shown {
    kText,   // the control's text (a radio's, a check's)
    kItems,  // a list's entries, joined by "|"
    kTip,    // the tooltip ("" when it has none)
};

// Short names that keep the table's rows readable; the values are the ones SetLanguage takes.
constexpr int kZh = kPlugLanguageChinese;
constexpr int kEn = kPlugLanguageEnglish;

// One expectation about one control in one dialog. The plug-in and language together choose the
// dialog, and the id finds the control in it. Rows of the same dialog needn't stand together.
struct Word {
    const char* plug;
    int language;
    UINT id;
    Shown shown;
    // Compared byte for byte, so the Chinese text has to be in the same encoding as the text read
    // from the dialog. For a tooltip an empty string is a real expectation: the control must exist
    // and have none.
    const char* expected;
};

// Opened with the records' defaults: each list names the bus its record starts on.
const Word kWords[] = {
    // Position entries of their own.
    {"AC97", kZh, 4005, Shown::kItems, "在SDATA_OUT总线上面|在SDATA_OUT总线下面"},
    {"AC97", kEn, 4010, Shown::kItems, "Before SDATA_IN Bus|After SDATA_IN Bus"},
    {"ALIAS", kZh, 4005, Shown::kItems, "在数据总线上面|在数据总线下面"},
    {"ALIAS", kEn, 4005, Shown::kItems, "Before DATA Bus|After DATA Bus"},
    {"Clockline", kZh, 4024, Shown::kItems, "在数据总线上面|在数据总线下面"},
    {"Clockline", kEn, 4019, Shown::kItems, "Before DATA Bus|After DATA Bus"},
    {"DMX512", kZh, 4007, Shown::kItems, "在数据总线上面|在数据总线下面"},
    {"DMX512", kEn, 4007, Shown::kItems, "Before DATA Bus|After DATA Bus"},
    {"IIS", kZh, 4005, Shown::kItems, "在数据总线上面|在数据总线下面"},
    {"IIS", kEn, 4005, Shown::kItems, "Above SD Bus|Under SD Bus"},
    {"JTAG", kZh, 9007, Shown::kItems, "在TDO总线上面|在TDO总线下面"},
    {"JTAG", kEn, 9017, Shown::kItems, "Before TDI Bus|After TDI Bus"},
    {"ModBus", kZh, 6010, Shown::kItems, "在数据总线上面|在数据总线下面"},
    {"ModBus", kEn, 6006, Shown::kItems, "Before DATA Bus|After DATA Bus"},
    {"SdSerial", kZh, 4009, Shown::kItems, "在DataIn总线上方|在DataIn总线下方"},
    {"SdSerial", kZh, 4012, Shown::kItems, "在DataOut总线上方|在DataOut总线下方"},
    {"SdSerial", kEn, 4012, Shown::kItems, "Before ch3|After ch3"},  // no English words of its own
    {"SPI", kZh, 20161, Shown::kItems, "在ch2的上面|在ch2的下面"},
    {"SPI", kEn, 20201, Shown::kItems, "Before ch3|After ch3"},
    // Display-format radios of their own.
    {"SPI", kEn, 4002, Shown::kText, "Dec"},
    {"SPI", kZh, 4002, Shown::kText, "十进制"},
    {"DALI", kEn, 7008, Shown::kText, "Dec"},
    {"DALI", kZh, 7009, Shown::kText, "ASCII字符"},
    {"Epp", kEn, 4002, Shown::kText, "Decimal"},
    {"Spiform", kEn, 2005, Shown::kText, "HEX"},
    {"Spiform", kEn, 2006, Shown::kText, "DEC"},
    {"SdSerial", kEn, 4006, Shown::kText, "Char"},
    {"PROFI", kEn, 4006, Shown::kText, "Decimal Base"},
    {"PROFI", kZh, 4006, Shown::kText, "十进制"},
    {"ModBus", kEn, 4003, Shown::kText, "Character"},
    {"ISO7816", kEn, 4001, Shown::kText, "Hex Base"},
    {"CAN", kEn, 4006, Shown::kText, "Decimal"},
    // Tooltips: some dialogs carry them in Chinese only, some in both languages.
    {"LIN", kZh, 4003, Shown::kTip, "请选择数据信号总线"},
    {"LIN", kZh, 4013, Shown::kTip, "请输入虚拟总线的名称"},
    {"LIN", kZh, 4005, Shown::kTip, "请选择虚拟总线的显示位置"},
    {"LIN", kZh, 4006, Shown::kTip, "请选择分析后数据显示类型"},
    {"LIN", kZh, 4000, Shown::kTip,
     "将解码后的数据保存到指定文件中\r\n保存的文件名后面会根据设置的总线名称自动完成保存文件名称\r\n"
     "连续保存中通过数字后缀代表其保存的先后，各个文件间数据并不连续"},
    {"LIN", kEn, 4003, Shown::kTip, ""},
    {"LIN", kEn, 4000, Shown::kTip, ""},
    {"PROFI", kZh, 4003, Shown::kTip, "请选择数据信号总线"},
    {"PROFI", kZh, 4013, Shown::kTip, "请输入虚拟总线的名称"},
    {"PROFI", kZh, 4005, Shown::kTip, "请选择虚拟总线的显示位置"},
    {"PROFI", kZh, 4007, Shown::kTip, "请选择分析后数据显示类型"},
    {"PROFI", kEn, 4003, Shown::kTip, "请选择数据信号总线"},
    {"PROFI", kEn, 4013, Shown::kTip, "这是手写输入"},
    {"PROFI", kEn, 4004, Shown::kTip, ""},
    {"PS2", kZh, 4002, Shown::kTip, "请选择时钟信号总线"},
    {"PS2", kZh, 4013, Shown::kTip, "请输入虚拟总线的名称"},
    {"PS2", kZh, 4004, Shown::kTip, "请选择分析后数据显示类型"},
    {"PS2", kEn, 4002, Shown::kTip, "这是手写输入"},
    {"PS2", kEn, 4003, Shown::kTip, "请选择数据信号总线"},
    {"PS2", kEn, 4005, Shown::kTip, "请选择虚拟总线的显示位置"},
    {"PS2", kEn, 4013, Shown::kTip, "这是手写输入"},
    {"Miler", kZh, 6001, Shown::kTip, "请选择需要分析的信号"},
    {"Miler", kZh, 6015, Shown::kTip, "请选择空闲状态"},
    {"Miler", kZh, 6020, Shown::kTip, "请选择开始位电平"},
    {"Miler", kEn, 6001, Shown::kTip, ""},
    {"Clockline", kZh, 4009, Shown::kTip,
     "请选择CS模式:\r\n低电平表示CS低电平时被选中；\r\n高电平表示CS为高电平时被选中；\r\n无CS表示没有片选信号。"},
    {"Clockline", kZh, 4015, Shown::kTip, "CS信号是否在片选信号失效时清空字节存储区的数据"},
    {"Clockline", kZh, 4033, Shown::kTip, "每个数据结束后不需要分析的Bit位个数。\r\n不为0时候不支持触发。"},
    {"Clockline", kEn, 4009, Shown::kTip, ""},
    {"IIS", kZh, 4022, Shown::kTip, "请选择串行时钟总线"},
    {"IIS", kZh, 4030, Shown::kTip, "请选择数据有效位数"},
    {"IIS", kEn, 4021, Shown::kTip, "Please choose the sound channel choice bus"},
    {"IIS", kEn, 4006, Shown::kTip, "Please choose the data display type after analysis"},
    {"IIS", kEn, 4029, Shown::kTip, "Please choose the sample bit in the period of the switch of sound channel"},
    {"AC97", kZh, 4004, Shown::kTip, "请选择分析后数据显示类型"},
    {"AC97", kZh, 4007, Shown::kTip, "请选择分析后数据显示类型"},
    {"AC97", kEn, 4004, Shown::kTip, ""},
};

// Putting the whole list into one string checks the wording, the order and the number of entries
// in a single comparison. "Before DATA Bus" and "After DATA Bus" become "Before DATA Bus|After
// DATA Bus", and an empty list gives an empty string.
std::string Joined(const std::vector<CString>& items)
{
    std::string text;
    for (const CString& item : items)
        text += (text.empty() ? "" : "|") + std::string(item.GetString());
    return text;
}

// Reads the live dialog, so it works only while the dialog is open, and the caller has already
// made sure that the control exists.
std::string ShownText(CWnd& dialog, const Word& word)
{
    switch (word.shown) {
    case Shown::kText: return vyn::testkit::GetText(dialog, word.id).GetString();
    case Shown::kItems: return Joined(vyn::testkit::ComboTexts(dialog, word.id));
    case Shown::kTip: return vyn::testkit::GetToolTip(dialog, word.id).GetString();
    }
    // Each value of Shown returns inside the switch; this line gives the function a result on the
    // remaining path.
    return {};
}

TEST(DialogWords, EachPlugInShowsItsOwnWords)
{
    // The pointers lead into the constant table, which outlives the map. LIN has five rows in
    // Chinese and two in English, which makes two groups and so two dialogs.
    std::map<std::pair<std::string, int>, std::vector<const Word*>> byDialog;
    for (const Word& word : kWords)
        byDialog[{word.plug, word.language}].push_back(&word);
    // The capture info below keeps only a pointer to this array, so it must live until the last
    // ShowSetup has returned. Entries such as "Before ch3" name one of these buses.
    const PlugBusArray buses = OneBusPerChannel(6);
    PlugCaptureInfo info;
    info.Buses = &buses;
    info.SampleRate = 1e6f;
    for (const auto& [dialogKey, words] : byDialog) {
        const auto& [name, language] = dialogKey;
        SCOPED_TRACE(name + (language == kZh ? " zh" : " en"));
        LoadedPlug loaded(VYN_PLUG_FOLDER, name);
        // A plug-in that doesn't load ends the whole test, because nothing after this line can
        // work without it.
        ASSERT_NE(loaded.plug, nullptr) << loaded.library.ErrorText().GetString();
        // Set before the dialog opens, since the words are read as soon as it is up.
        loaded.plug->SetLanguage(language);
        vyn::testkit::ModalDriver modal;
        // The checks live inside the callback, so a dialog that never appeared would let the test
        // pass without checking a word. This flag turns that case into a failure.
        bool opened = false;
        // Queued before ShowSetup, which holds this thread while the modal dialog runs. The words
        // are captured through a named reference because a structured binding can't be captured by
        // a plain [&] before C++20.
        modal.Then([&, &words = words](CWnd& dialog) {
            opened = true;
            for (const Word* word : words) {
                // A missing control is reported and skipped, so the group's other words are still
                // checked and ShownText is never asked about a control that isn't there.
                if (vyn::testkit::FindControl(dialog, word->id) == nullptr) {
                    ADD_FAILURE() << "no control " << word->id;
                    continue;
                }
                EXPECT_EQ(ShownText(dialog, *word), word->expected) << word->id;
            }
            // Closes the dialog by its Cancel button; without this the modal loop would go on and
            // ShowSetup wouldn't return.
            vyn::testkit::Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        // The queued callback runs within this call, so the flag is final by the next line.
        loaded.plug->ShowSetup(&info);
        EXPECT_TRUE(opened);
    }
}

}  // namespace
