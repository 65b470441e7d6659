#pragma once

class QApplication;
class QPalette;

// The application's look: the Fusion style, a light slate palette and the
// style sheet "talvoro.qss" from the resources. Returns false when the style
// sheet could not be read; the program then runs in plain Fusion.
bool ApplyApplicationLook(QApplication &app);
// The palette the style sheet is written against.
QPalette SlatePalette();
