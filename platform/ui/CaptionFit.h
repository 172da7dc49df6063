// Keeping every caption inside its control whatever fonts the machine has. The windows are placed for a
// font of fixed widths; a font that runs wider would cut button captions and run labels into the controls
// beside them, so a window can lower its font's size until the widest caption of each control fits.
#pragma once

#include <QStringList>

class QWidget;

namespace platform {

// Texts a control shows besides its present caption (a value label's longest values, a toggle's other
// caption), so that the font is fitted to the widest of them.
void SetCaptionsToFit(QWidget* Control, const QStringList& Captions);

// Whether every caption of Control fits in its present font: a button's or a panel's face, a check box's
// room beside its mark, a group box's frame, a fixed label's bounds (all its lines when it wraps), and for a
// label that sizes itself the room up to the next control on its right within its parent.
bool CaptionsFit(const QWidget* Control);

// Lowers the pixel size of Window's font one pixel at a time, not below MinPixelSize, until the captions of
// all its controls fit; the controls take their family and size from the window. A font in which every
// caption fits keeps its size.
void FitFontToCaptions(QWidget* Window, int MinPixelSize);

} // namespace platform
