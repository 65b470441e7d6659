#pragma once

// The contact profile: the extended record's tagged elements.

#include <QString>

// The part of S between the first `open` marker and the first `close` marker
// after it; empty when either is missing or they are adjacent. Markers are
// matched exactly, letter case included.
QString TextBetween(const QString &S, const QString &open, const QString &close);

// The profile query of one contact; the user name is bound as the parameter.
// Only its first row is read.
QString ProfileSql();

struct ProfileTexts
{
    QString signature;
    QString region;   // "地区：" + province + city
};

// The signature and region line from a ConStrRes2 text.
ProfileTexts ProfileFromExtText(const QString &conStrRes2);
