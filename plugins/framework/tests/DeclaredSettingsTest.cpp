// Settings declared once: the record's field list in slot order and the form's rows naming the
// settings they edit, from the same declaration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/DeclaredSettings.h"

namespace {

// The test declares some members twice under different setting names: bus as "bus" and "outBus",
// position as "position" and "place". Settings are told apart by name and slot, not by the member
// they edit.
struct Record {
    int bus = 0;
    int position = 0;
    CString name = "A";
    int colour = 0;
    int trigger = 0;
};

// A null name, meaning a control with no setting, becomes "(none)", since building a std::string
// from a null pointer is undefined.
std::vector<std::string> Names(const std::vector<const char*>& names)
{
    std::vector<std::string> texts;
    for (const char* name : names)
        texts.push_back(name == nullptr ? "(none)" : name);
    return texts;
}

TEST(DeclaredSettings, FieldsInSlotOrderAndRowsNamingTheirSettings)
{
    using R = Record;
    // The slots are given out of order on purpose: the rows use 3, then 4, 0, 2, 1, then 5, and
    // the setting outside the form takes 6. Together they cover 0 to 6 once each.
    const DeclaredSettings declared(
        "test", 1, 1,
        {
            GroupRow(SameText("Bus")),
            Edits(BusRow(SameText("DATA"), 1, nullptr), {Stored(3, BusField("bus", &R::bus))}),
            Edits(OutputRow({0, 2, 3, 4, 5}, {}),
                  {NoSetting(), Stored(4, BusField("outBus", &R::bus)), Stored(0, TextField("name", &R::name)),
                   Stored(2, BusField("position", &R::position)), Stored(1, ColourField("colour", &R::colour))}),
            // A location row names the bus declared above and declares the position it sets.
            Edits(LocationRow(SameText("Place"), 6, {"bus", nullptr}), {Stored(5, BusField("place", &R::position))}),
        },
        {Stored(6, IntField("trigger", &R::trigger, 0, 9))}, SetupForm{SameText("Test")});

    std::vector<std::string> order;
    for (const SettingsField& field : declared.fields.Fields())
        order.push_back(field.name);
    // Slot order, not declaration order: "bus" is declared first but holds slot 3, so it comes
    // fourth, after name (0), colour (1) and position (2).
    EXPECT_EQ(order, (std::vector<std::string>{"name", "colour", "position", "bus", "outBus", "place", "trigger"}));

    // "trigger" has a slot but no row, so it is in the field list and adds nothing here.
    ASSERT_EQ(declared.form.rows.size(), 4u);
    EXPECT_TRUE(declared.form.rows[0].fields.empty());
    EXPECT_EQ(Names(declared.form.rows[1].fields), (std::vector<std::string>{"bus"}));
    EXPECT_EQ(Names(declared.form.rows[2].fields),
              (std::vector<std::string>{"(none)", "outBus", "name", "position", "colour"}));
    // The row came with {"bus", nullptr}; the setting given to Edits fills the null place and
    // leaves the name already there.
    EXPECT_EQ(Names(declared.form.rows[3].fields), (std::vector<std::string>{"bus", "place"}));
    EXPECT_EQ(std::string(declared.form.caption.english), "Test");
}

// Rows and settings a shared helper gives join the plug-in's own in the order the parts are given.
TEST(DeclaredSettings, JoinedPartsKeepTheirOrder)
{
    using R = Record;
    const std::vector<DeclaredRow> shared{
        GroupRow(SameText("Shared")),
        Edits(BusRow(SameText("DATA"), 2, nullptr), {Stored(0, BusField("bus", &R::bus))}),
    };
    const DeclaredSettings declared(
        "test", 1, 1,
        Joined<DeclaredRow>({{GroupRow(SameText("Own"))},
                             shared,
                             {Edits(TextRow(SameText("Name"), 3, nullptr), {Stored(1, TextField("name", &R::name))})}}),
        Joined<Setting>(
            {{Stored(3, IntField("trigger", &R::trigger, 0, 9))}, {}, {Stored(2, ColourField("colour", &R::colour))}}),
        SetupForm{SameText("Test")});

    std::vector<std::string> labels;
    for (const SetupRow& row : declared.form.rows)
        labels.push_back(row.label.english);
    // Rows follow the order of the joined parts, with the shared rows between the plug-in's own.
    EXPECT_EQ(labels, (std::vector<std::string>{"Own", "Shared", "DATA", "Name"}));
    std::vector<std::string> order;
    for (const SettingsField& field : declared.fields.Fields())
        order.push_back(field.name);
    // Fields still follow their slots: "trigger" is joined ahead of "colour" but has slot 3
    // against 2, so it ends last. The empty part in the middle adds nothing.
    EXPECT_EQ(order, (std::vector<std::string>{"bus", "name", "colour", "trigger"}));
}

// A slot taken twice or left out would store the record in another layout: the declaration stops.
TEST(DeclaredSettingsDeathTest, SlotsMustNumberEachSettingOnce)
{
    using R = Record;
    // The declaration is built inside the lambda so that a stop happens within the EXPECT_DEATH
    // statement. The first slot goes to a row's setting, the second to one without a row, so both
    // kinds are numbered together.
    const auto declare = [](int firstSlot, int secondSlot) {
        const DeclaredSettings declared(
            "test", 1, 1, {Edits(BusRow(SameText("DATA"), 1, nullptr), {Stored(firstSlot, BusField("bus", &R::bus))})},
            {Stored(secondSlot, IntField("trigger", &R::trigger, 0, 9))}, SetupForm{SameText("Test")});
        return declared.fields.Fields().size();
    };
    EXPECT_EQ(declare(1, 0), 2u);
    // Two settings need exactly slots 0 and 1. These calls repeat 0, leave out 1 and go below 0;
    // the empty pattern accepts any message.
    EXPECT_DEATH(declare(0, 0), "");
    EXPECT_DEATH(declare(0, 2), "");
    EXPECT_DEATH(declare(-1, 0), "");
}

}  // namespace
