// The font both windows are laid out for.
#pragma once

#include <QApplication>
#include <QFont>

// "MS Sans Serif" 8 pt does not exist here. A sans font of Arial's widths at the same pixel height keeps
// every caption inside the place the layout gives it (the usual default, DejaVu Sans, runs wider);
// without one, the desktop's own sans font.
inline QFont ClassicWindowFont() {
    QFont Font = QApplication::font();
    Font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"), Font.family()});
    Font.setPixelSize(11);
    Font.setBold(false);
    return Font;
}
