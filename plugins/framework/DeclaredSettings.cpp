/*
 * Turns one declaration of dialog rows and settings into a record field list and a form. Edits
 * writes each setting's name into its row and keeps the setting beside it; the constructor then
 * sorts all settings by slot for the record and strips the rows down for the form.
 */
#include "framework/DeclaredSettings.h"

#include <cstdlib>

#include "platform/core/Trace.h"

DeclaredRow Edits(SetupRow row, std::vector<Setting> settings)
{
    DeclaredRow declared(std::move(row));
    std::vector<const char*>& names = declared.row.fields;
    size_t next = 0;
    for (const Setting& setting : settings) {
        // Names already set are skipped: {"a", null} given settings x and y becomes {"a", "x",
        // "y"}.
        while (next < names.size() && names[next] != nullptr)
            ++next;
        // A NoSetting column stays null but still uses up its place, so later settings keep their
        // columns.
        const char* name = setting.none ? nullptr : setting.field.name;
        if (next < names.size())
            names[next] = name;
        else
            names.push_back(name);
        ++next;
    }
    for (Setting& setting : settings)
        if (!setting.none) declared.settings.push_back(std::move(setting));
    return declared;
}

namespace {

// The settings in their record order; a declaration whose slots are not 0, 1, ... each once stops
// the program, since no record could be read or written right with it.
std::vector<SettingsField> RecordOrder(const char* owner, const std::vector<DeclaredRow>& rows,
                                       const std::vector<Setting>& unshown)
{
    std::vector<const Setting*> all;
    for (const DeclaredRow& row : rows)
        for (const Setting& setting : row.settings)
            all.push_back(&setting);
    for (const Setting& setting : unshown)
        all.push_back(&setting);
    std::vector<const Setting*> bySlot(all.size(), nullptr);
    for (const Setting* setting : all) {
        // With as many slots as settings, being in range and unique also means no slot stays
        // empty, so the loop below never meets a null. Slots 0, 2, 2 stop at the second 2.
        const bool fits = setting->slot >= 0 && static_cast<size_t>(setting->slot) < all.size();
        if (!fits || bySlot[static_cast<size_t>(setting->slot)] != nullptr) {
            VYN_TRACE("settings", "%s: setting \"%s\" has slot %d, %s", owner, setting->field.name, setting->slot,
                      fits ? "which another setting has" : "outside the record");
            std::abort();
        }
        bySlot[static_cast<size_t>(setting->slot)] = setting;
    }
    std::vector<SettingsField> fields;
    for (const Setting* setting : bySlot)
        fields.push_back(setting->field);
    return fields;
}

std::vector<SetupRow> FormRows(std::vector<DeclaredRow> rows)
{
    std::vector<SetupRow> formRows;
    for (DeclaredRow& row : rows)
        formRows.push_back(std::move(row.row));
    return formRows;
}

}  // namespace

// RecordOrder copies the fields while the rows are still whole; only afterwards does the body move
// them out, replacing any rows setupForm brought.
DeclaredSettings::DeclaredSettings(const char* owner, int version, int oldest, std::vector<DeclaredRow> rows,
                                   std::vector<Setting> unshown, SetupForm setupForm)
    : fields(owner, version, oldest, RecordOrder(owner, rows, unshown)),
      form(std::move(setupForm))
{
    form.rows = FormRows(std::move(rows));
}
