/*
 * Switches the toolkit's own texts to a locale by loading its catalogue into a translator, and
 * looks up button texts through whatever translator is installed. One translator at most is held
 * at a time, and the old one is dropped before the new one is tried, so a failed load leaves
 * English.
 */
#include "platform/ui/ToolkitLanguage.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "platform/core/Trace.h"
#include "platform/ui/UiApp.h"

namespace vyn::ui {

namespace {
// The catalogue of the toolkit's base library: dialogs, buttons, menus of edit fields.
constexpr char kCatalogue[] = "qtbase_";
std::unique_ptr<QTranslator> g_translator;
}  // namespace

bool SetToolkitLanguage(const char* locale)
{
    EnsureApplication();
    if (g_translator) {
        // The application keeps only a pointer to the translator, so it must let go before the
        // object is freed.
        QCoreApplication::removeTranslator(g_translator.get());
        g_translator.reset();
    }
    const QString name = QString::fromUtf8(locale ? locale : "");
    if (name.isEmpty() || name == "en" || name.startsWith("en_")) return true;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(kCatalogue + name, folder)) {
        VYN_TRACE("ui", "no toolkit translation %s%s in %s: its texts stay English", kCatalogue,
                  name.toUtf8().constData(), folder.toUtf8().constData());
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    g_translator = std::move(translator);
    return true;
}

CString StandardButtonText(const char* english)
{
    EnsureApplication();
    return CString(QCoreApplication::translate("QPlatformTheme", english).toUtf8().constData());
}

}  // namespace vyn::ui
