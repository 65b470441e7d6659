#pragma once

// The conversation queries: a contact's whole conversation, and the search
// strip's filtered one, built from fixed pieces.

#include "core/keyedwindows.h"

#include <QString>
#include <QVariantList>

struct ConversationStatement
{
    QString sql;
    QVariantList params;
    // The same rows read by key, for a grid that shows them a window at a
    // time (SqlQuery::setKeyedRows).
    KeyedRowsSpec keyed;
};

// The text without leading and trailing blanks (spaces and control characters).
QString TrimBlanks(const QString &text);

namespace SearchPieces {
// Direction drop-down: "全部" (0), "对方" (1), "我" (2); empty for no selection.
QString Direction(int index);
// Type drop-down: "全部" (0), "文字" (1), "图片" (2), "语音" (3); for "全部" the
// piece depends on whether a keyword is given. Empty for no selection.
QString Type(int index, bool keywordGiven);
// "倒序" ticked or not.
QString Order(bool reversed);
// "图片" and "语音" searches never use a keyword: the keyword box is emptied.
bool TypeClearsKeyword(int index);
}

// The search strip's controls as the search button reads them.
struct SearchStrip
{
    int direction = 0;   // direction drop-down index
    int type = 0;        // type drop-down index
    QString keyword;     // keyword box
    bool reversed = false;
};

// What the search button makes of the strip: the direction, type and order
// pieces, and the keyword the search then runs with ("图片" and "语音" empty
// the keyword box first; the type piece is taken before that).
struct StripPieces
{
    QString directionFilter;
    QString typeFilter;
    QString order;
    QString keyword;
};
StripPieces PiecesOfStrip(const SearchStrip &strip);

// The whole conversation of the contact with this user hash, in the table's own order.
ConversationStatement WholeConversation(const QString &userHash);

// The filtered conversation. With a keyword (not blank), the messages whose text
// contains it exactly as typed; the keyword is bound as a parameter inside the
// LIKE pattern, so "%" and "_" stay wildcards while every other character,
// an apostrophe too, is searched for as itself.
ConversationStatement SearchConversation(const QString &directionFilter, const QString &typeFilter, const QString &order,
                                         const QString &userHash, const QString &keyword);

// Whether a search shows a filtered result: with a keyword, or with a direction
// or type other than "全部".
bool SearchIsFiltered(const QString &keyword, int directionIndex, int typeIndex);

// The count label's text; a negative count (a failed query) shows 0.
QString CountText(int rows);
