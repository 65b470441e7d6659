/*
 * Builds fonts at a fixed pixel size from lists of family names. The Tahoma face puts Tahoma first
 * and the CJK families after it, so Chinese glyphs fall back to a CJK face.
 */
#include "ui/uifonts.h"

#include <QStringList>

namespace {

QFont fontOf(const QStringList &families, int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

QStringList CjkFontFamilies()
{
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
}

QFont YaHeiFont(int pixelSize, bool bold)
{
    return fontOf(CjkFontFamilies(), pixelSize, bold);
}

QFont TahomaFont(int pixelSize, bool bold)
{
    return fontOf(QStringList{QStringLiteral("Tahoma")} + CjkFontFamilies(), pixelSize, bold);
}
