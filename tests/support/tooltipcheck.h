#pragma once

// How readable a widget's tooltip is as it is drawn: shows it, grabs the tip
// and measures the contrast between its ground and its text.

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QToolTip>
#include <QWidget>
#include <QtTest>

inline double RelativeLuminance(const QColor &c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The contrast ratio (1 to 21) between the tip's most common colour, its
// ground, and the colour furthest from it, its text; 0 when no tip shows.
inline double TooltipContrast(QWidget *w)
{
    QToolTip::showText(w->mapToGlobal(w->rect().center()), w->toolTip(), w);
    QWidget *tip = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    if (!tip)
        return 0;
    const QImage img = tip->grab().toImage();
    QToolTip::hideText();
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++counts[img.pixel(x, y) | 0xff000000u];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    const double lg = RelativeLuminance(QColor(ground));
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = RelativeLuminance(QColor(it.key()));
        best = std::max(best, (std::max(l, lg) + 0.05) / (std::min(l, lg) + 0.05));
    }
    return best;
}
