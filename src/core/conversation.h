#pragma once

// The conversation queries: a contact's whole conversation, and the search
// strip's filtered one.

#include "core/conversationfilter.h"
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

// The whole conversation of the contact with this user hash, in the table's
// own order. Raises AppError when the hash is not one.
ConversationStatement WholeConversation(const QString &userHash);

// The conversation as the search strip asks for it: the messages the filter
// lets through, by time.
ConversationStatement FilteredConversation(const QString &userHash, const ConversationFilter &filter);

// The count label's text; a negative count (a failed query) shows 0.
QString CountText(int rows);
