#pragma once
// Inside the UI layer only: the style every widget is drawn with.
#include <QIcon>
#include <QProxyStyle>

#include <map>

namespace vyn::ui {

// The toolkit's own style, drawing as it does, with one cost of start-up taken away. The style
// reads its standard icons from its PNG pictures by file name, and a reader given no format asks
// every image plug-in whether it reads the file, loading each of them (and the JPEG library) to
// do so. Every menu bar makes its overflow button's arrow that way when it is made; those arrows
// are read here as the PNG pictures they are, by the built-in reader alone.
class CToolkitStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;

private:
    mutable std::map<QString, QIcon> m_arrows;  // by the pictures' common name start
};

}  // namespace vyn::ui
