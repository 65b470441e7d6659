#pragma once

#include <QFont>
#include <QStringList>

// The two type faces the windows are drawn in. Each is a list of families so
// that Chinese text always finds a CJK face: the Windows names first, then the
// faces common on Linux desktops, then whatever the system offers.

// The CJK faces behind every Chinese text, Windows name first.
QStringList CjkFontFamilies();
// "微软雅黑": Microsoft YaHei, Noto Sans CJK SC, WenQuanYi Micro Hei.
QFont YaHeiFont(int pixelSize, bool bold = false);
// The windows' own face: Tahoma for Latin text, a CJK face behind it.
QFont TahomaFont(int pixelSize, bool bold = false);
