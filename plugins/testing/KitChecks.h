#pragma once
// Checks every kit plug-in's tests run on its own declarations (GoogleTest, header only):
//   - ExpectSettingsRoundTrip<Settings>(): every field set away from its default survives store and
//     load, the bytes are stable, and a record with any one field out of range, another version or
//     a cut-off end is refused without touching the record;
//   - ExpectFormFits<Settings>(): the form names only fields of the record, and its dialogs of
//     both languages fit 1280x800 with no control outside the dialog or over another.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/SettingsFields.h"
#include "framework/SetupForm.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"

namespace kit_checks {

inline std::vector<BYTE> StoreRecord(const CSettingsFields& fields, const void* record)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        fields.Store(ar, record);
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// The record as its own Serialize stores it (which may add to what the field list holds).
template <class Settings>
std::vector<BYTE> StoreSettings(Settings& settings)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        settings.Serialize(ar);
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

template <class Settings>
BOOL LoadRecord(const std::vector<BYTE>& bytes, Settings& settings)
{
    CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return settings.Serialize(ar);
}

// A value in range other than the field's current one.
inline int OtherValue(const SettingsField& field, int current)
{
    if (current != field.max)
        return current < field.min ? field.min : (field.max - current > 1 ? current + 1 : field.max);
    return field.min;
}

// A file's whole text ("" when it cannot be read), for the checks of export files.
inline std::string ReadTextFile(const std::string& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

}  // namespace kit_checks

// valid: for a record that checks its texts on load, sets them to other texts it accepts.
template <class Settings>
void ExpectSettingsRoundTrip(void (*valid)(Settings&) = nullptr)
{
    using namespace kit_checks;
    const CSettingsFields& fields = Settings::Fields();
    Settings changed;
    for (const SettingsField& field : fields.Fields()) {
        if (field.kind == FieldKind::Text)
            *field.text(&changed) = CString(field.name) + " 文字";
        else if (field.kind == FieldKind::Float)
            *field.real(&changed) = *field.real(&changed) * 2 + 0.5f;
        else
            *field.number(&changed) = OtherValue(field, *field.number(&changed));
    }
    if (valid != nullptr) valid(changed);
    const std::vector<BYTE> bytes = StoreSettings(changed);
    Settings loaded;
    ASSERT_TRUE(LoadRecord(bytes, loaded));
    EXPECT_EQ(StoreSettings(loaded), bytes) << "the record reads back byte for byte";
    for (const SettingsField& field : fields.Fields()) {
        if (!field.archived) continue;  // not in the record: the plug-in sets it on its own
        EXPECT_STREQ(fields.ValueText(field, &loaded), fields.ValueText(field, &changed)) << field.name;
    }

    // Any one field out of its range refuses the whole record and keeps the one there.
    for (const SettingsField& field : fields.Fields()) {
        if (field.kind == FieldKind::Text || !field.archived || (field.min == INT_MIN && field.max == INT_MAX))
            continue;
        Settings bad = changed;
        if (field.kind == FieldKind::Float)
            *field.real(&bad) = std::numeric_limits<float>::infinity();
        else
            *field.number(&bad) = field.max < INT_MAX ? field.max + 1 : field.min - 1;
        Settings kept;
        const std::vector<BYTE> before = StoreRecord(fields, &kept);
        EXPECT_FALSE(LoadRecord(StoreRecord(fields, &bad), kept)) << field.name;
        EXPECT_EQ(StoreRecord(fields, &kept), before) << field.name;
    }
    // A cut-off record is refused, or, where short records load, keeps the fields it holds whole
    // and leaves the others as they were.
    Settings kept;
    const std::vector<BYTE> before = StoreRecord(fields, &kept);
    const size_t versionBytes = fields.Version() == kUnversionedRecord ? 0 : sizeof(int);
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 16) {
        const std::vector<BYTE> cutRecord(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        if (!fields.ShortRecordsLoadTheirFields() || cut < versionBytes || (cut == 0 && versionBytes == 0)) {
            EXPECT_FALSE(LoadRecord(cutRecord, kept)) << "cut at " << cut;
            continue;
        }
        Settings shortened;
        ASSERT_TRUE(LoadRecord(cutRecord, shortened)) << "cut at " << cut;
        // Some first fields as written, the others as they were.
        std::vector<std::pair<bool, bool>> asWrittenOrKept;
        std::vector<const void*> members;  // a member stored twice is judged once
        for (const SettingsField& field : fields.Fields()) {
            if (!field.archived) continue;
            const void* member = field.kind == FieldKind::Text    ? static_cast<const void*>(field.text(&shortened))
                                 : field.kind == FieldKind::Float ? static_cast<const void*>(field.real(&shortened))
                                                                  : static_cast<const void*>(field.number(&shortened));
            if (std::find(members.begin(), members.end(), member) != members.end()) continue;
            members.push_back(member);
            const CString value = fields.ValueText(field, &shortened);
            asWrittenOrKept.push_back(
                {value == fields.ValueText(field, &changed), value == fields.ValueText(field, &kept)});
        }
        bool split = false;
        for (size_t k = 0; k <= asWrittenOrKept.size() && !split; ++k) {
            split = true;
            for (size_t i = 0; i < asWrittenOrKept.size(); ++i)
                split = split && (i < k ? asWrittenOrKept[i].first : asWrittenOrKept[i].second);
        }
        EXPECT_TRUE(split) << "cut at " << cut << ": fields neither as written nor as they were";
    }
    if (fields.Version() == kUnversionedRecord) return;  // no version to be unknown
    std::vector<BYTE> future = bytes;
    future[0] = static_cast<BYTE>(fields.Version() + 1);
    if (fields.NewerLoadsAsCurrent()) {
        // A later version holds this one's fields first: they load.
        EXPECT_TRUE(LoadRecord(future, kept));
        EXPECT_EQ(StoreRecord(fields, &kept), bytes);
        return;
    }
    EXPECT_FALSE(LoadRecord(future, kept));
    EXPECT_EQ(StoreRecord(fields, &kept), before);
}

namespace kit_checks {
inline bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace kit_checks

// The dialogs' templates as registered in module (both languages), checked on their own rects.
inline void ExpectTemplatesFit(HINSTANCE module, std::initializer_list<UINT> ids)
{
    for (UINT id : ids) {
        vyn::ui::DialogTemplate found;
        ASSERT_TRUE(vyn::ui::FindDialog(module, id, found)) << id;
        const vyn::ui::DialogTemplate* dialog = &found;
        EXPECT_LE(dialog->width, 1280) << id;
        EXPECT_LE(dialog->height, 800 - 40) << id;  // room for the title bar
        const auto& controls = dialog->controls;
        for (size_t i = 0; i < controls.size(); ++i) {
            const RECT& r = controls[i].rect;
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= dialog->width && r.bottom <= dialog->height)
                << id << " control " << controls[i].id << " lies outside the dialog";
            for (size_t j = i + 1; j < controls.size(); ++j) {
                const bool group = controls[i].kind == vyn::ui::ControlKind::GroupBox ||
                                   controls[j].kind == vyn::ui::ControlKind::GroupBox;
                if (!group) {
                    EXPECT_FALSE(kit_checks::Overlap(r, controls[j].rect))
                        << id << " controls " << controls[i].id << " and " << controls[j].id << " overlap";
                }
            }
        }
    }
}

// The current framework's pair: chineseId and chineseId | 1.
inline void ExpectTemplatesFit(HINSTANCE module, UINT chineseId)
{
    ExpectTemplatesFit(module, {chineseId, chineseId | 1});
}

template <class Settings>
void ExpectFormNamesItsFields()
{
    const CSettingsFields& fields = Settings::Fields();
    const SetupForm& form = Settings::Form();
    for (const SetupRow& row : form.rows)
        for (const char* name : row.fields) {
            if (name == nullptr) continue;  // a column the row does not have
            EXPECT_NE(fields.Find(name), nullptr) << "the form names \"" << name << "\", which the record lacks";
        }
    for (const BusRole& role : form.buses) {
        EXPECT_NE(fields.Find(role.field), nullptr) << role.field;
        if (role.usedField) {
            EXPECT_NE(fields.Find(role.usedField), nullptr) << role.usedField;
        }
    }
}

// With VYN_PICTURES naming a folder, the plug-in's settings dialog in both languages as
// <folder>/<name>-setup-<language>.png, to be looked at; skipped otherwise.
inline void SaveSetupPictures(ILogicPlug& plug, const PlugCaptureInfo* info, const char* name)
{
    const char* folder = std::getenv("VYN_PICTURES");
    if (folder == nullptr) GTEST_SKIP() << "VYN_PICTURES names the folder for the pictures";
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        const std::string path =
            std::string(folder) + "/" + name + "-setup-" + (language == kPlugLanguageChinese ? "zh" : "en") + ".png";
        vyn::testkit::ModalDriver modal;
        bool saved = false;
        modal.Then([&](CWnd& dialog) {
            saved = vyn::testkit::RenderToPng(dialog, path.c_str());
            vyn::testkit::Click(dialog, IDCANCEL);
            return IDCANCEL;
        });
        plug.ShowSetup(info);
        EXPECT_TRUE(saved) << path;
    }
}

// With VYN_PICTURES naming a folder, the plug-in's trigger page in both languages as
// <folder>/<name>-trigger-<language>.png, to be looked at; skipped otherwise.
inline void SaveTriggerPictures(ILogicPlug& plug, const char* name)
{
    const char* folder = std::getenv("VYN_PICTURES");
    if (folder == nullptr) GTEST_SKIP() << "VYN_PICTURES names the folder for the pictures";
    for (int language : {kPlugLanguageChinese, kPlugLanguageEnglish}) {
        plug.SetLanguage(language);
        const std::string path =
            std::string(folder) + "/" + name + "-trigger-" + (language == kPlugLanguageChinese ? "zh" : "en") + ".png";
        CWnd host;  // the program's trigger container
        ASSERT_TRUE(host.CreateEx(0, nullptr, "trigger", WS_POPUP | WS_VISIBLE, CRect(0, 0, 700, 420), nullptr, 0));
        CWnd* page = plug.ShowTrigger(nullptr, &host);
        ASSERT_NE(page, nullptr);
        page->ShowWindow(SW_SHOW);
        EXPECT_TRUE(vyn::testkit::RenderToPng(host, path.c_str())) << path;
        page->DestroyWindow();
    }
}
