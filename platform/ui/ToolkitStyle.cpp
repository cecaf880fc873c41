// The style every widget is drawn with: the toolkit's, its overflow arrows read without plug-ins.
#include "platform/ui/internal/ToolkitStyle.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QResource>
#include <QStyleOption>

#include <algorithm>

using namespace vyn::ui;

namespace {
const char* const kCommonStylePictures = ":/qt-project.org/styles/commonstyle/images";

// The names in a folder of the resources, as they are kept. A directory listing would make a
// file description of every picture in the folder, and its wildcard filter a regular expression
// compiled for the one listing.
class CResourceFolder : public QResource {
public:
    using QResource::children;
    using QResource::QResource;
};

// The pictures whose names start with `stem` and go on with their size, as one icon; empty when
// the toolkit has none of that name.
QIcon ReadPngPictures(const QString& stem)
{
    QIcon icon;
    const QDir folder(QString::fromLatin1(kCommonStylePictures));
    const QString suffix = QStringLiteral(".png");
    QStringList names;
    for (const QString& name : CResourceFolder(folder.path()).children()) {
        const bool sized = name.size() > stem.size() + suffix.size() && name.at(stem.size()).isDigit();
        if (sized && name.startsWith(stem) && name.endsWith(suffix)) names.push_back(name);
    }
    // Smallest first, as the style adds them; a name is "<stem><size>.png".
    const auto size = [&stem](const QString& name) { return name.mid(stem.size()).chopped(4).toInt(); };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return size(a) < size(b); });
    for (const QString& name : names) {
        QImageReader reader(folder.filePath(name), "png");
        reader.setAutoDetectImageFormat(false);  // the built-in PNG reader, no plug-in asked
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool RightToLeft(const QStyleOption* option)
{
    return option ? option->direction == Qt::RightToLeft : QGuiApplication::layoutDirection() == Qt::RightToLeft;
}
}  // namespace

QIcon CToolkitStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    QString stem;
    if (icon == SP_ToolBarHorizontalExtensionButton)
        stem = RightToLeft(option) ? "toolbar-ext-h-rtl-" : "toolbar-ext-h-";
    else if (icon == SP_ToolBarVerticalExtensionButton)
        stem = "toolbar-ext-v-";
    if (stem.isEmpty()) return QProxyStyle::standardIcon(icon, option, widget);
    auto kept = m_arrows.find(stem);
    if (kept == m_arrows.end()) kept = m_arrows.emplace(stem, ReadPngPictures(stem)).first;
    return kept->second.isNull() ? QProxyStyle::standardIcon(icon, option, widget) : kept->second;
}
