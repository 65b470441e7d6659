#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QStringList>


// Where the help window lays its "iTools" link over the picture. The sentence
// "1.将手机连接 … 在“应用程序”…" leaves its gap exactly there and shares the
// link's baseline, so that it reads "connect the phone to iTools".
struct HelpLinkSpot
{
    QRect rect = QRect(116, 101, 40, 15);
    int baseline = 113;
};

inline constexpr int HelpPictureWidth = 756;
inline constexpr int HelpPictureHeight = 348;

// The help window's picture: how to copy WeChat's Documents folder from the
// phone and open it here, in two columns of steps with sketches of the screens.
QImage DrawHelpPicture(const HelpLinkSpot &spot = HelpLinkSpot(), qreal ratio = 1.0);

