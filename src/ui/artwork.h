#pragma once

#include <QIcon>
#include <QPixmap>

// Every picture the windows show that is not read from the export folder:
// drawn here, in one place, so that sizes and colours stay consistent. Sizes
// are in layout pixels; the pictures are drawn at the screens' device-pixel
// ratio.
namespace Artwork {

// Talvoro's icon, the artwork of the desktop entry (resources/icons, made
// from talvoro.svg by scripts/make-icons.sh), at 16 to 256 pixels.
QIcon WindowIcon();
// 16-pixel button glyphs.
QPixmap SearchGlyph();    // a magnifier
QPixmap ExportGlyph();    // a window with a dark red arrow leaving its top right
QPixmap ReadGlyph();      // a dark red square with an arrow head on each side
QPixmap RefreshGlyph();   // a dark blue circular arrow
QPixmap EllipsisGlyph();  // the "..." button of a button edit
// 18-pixel red cross of the "关闭" buttons, with its grey disabled form.
QIcon CloseButtonGlyph();
// 16-pixel hint icon: a white speech bubble with a blue question mark.
QPixmap HintIcon();
// 65 x 65: a light green speech bubble with two dots on a light grey ground.
QPixmap DefaultAvatar();
// 18 x 18 person silhouettes.
QPixmap MaleIcon();       // blue
QPixmap FemaleIcon();     // orange

} // namespace Artwork
