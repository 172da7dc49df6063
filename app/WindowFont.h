// The font both windows are laid out for.
#pragma once

#include "CaptionFit.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

// "MS Sans Serif" 8 pt does not exist here. A sans font of Arial's widths at the same pixel height keeps
// every caption inside the place the layout gives it (Debian's fonts-liberation2 has one); without one, the
// desktop's own sans font, which FitWindowFont then sizes down until the captions fit.
inline QFont ClassicWindowFont() {
    QFont Font = QApplication::font();
    Font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"), Font.family()});
    Font.setPixelSize(11);
    Font.setBold(false);
    return Font;
}

// Called once a window's controls stand. Below 8 pixels text is no longer read comfortably, so a font wide
// enough to need less stops there.
inline void FitWindowFont(QWidget* Window) {
    platform::FitFontToCaptions(Window, 8);
}
