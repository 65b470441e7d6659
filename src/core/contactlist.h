#pragma once

// The cached last-message times behind the contact list: the column
// Friend.Last0ChatT, added the first time a store is read and recomputed on
// demand.

#include "core/conversationfilter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class SqlConnection;
class SqlQuery;

// The newest time of one conversation table as a pass reads it.
struct NewestTimeRead
{
    QVariant time;   // invalid: NULL, or no message
    bool failed = false;
    QString error;   // the engine's text when it failed
};

// Reads max(CreateTime) of each table, in order. A table that cannot be read
// (or whose hash is not one) gets its error and the reading goes on with the
// next. progress,
// when given, hears how many are done after each; when it returns false the
// reading ends there with AppError. Only reads, on whatever connection it is
// given, so a worker runs it on a connection of its own.
std::vector<NewestTimeRead> ReadNewestTimes(SqlConnection &db, const QList<ConversationTable> &tables,
                                            const std::function<bool(int done)> &progress = {});

struct ContactListCallbacks
{
    // Runs the recompute; the window layer shows its busy window around it.
    // Without it the work just runs.
    std::function<void(const std::function<void()> &work)> runBusy;
    // Reads the newest times as ReadNewestTimes does, called once per pass
    // inside runBusy's work; the window layer reads them on a worker with a
    // connection of its own. Without it they are read on the pass's connection.
    std::function<std::vector<NewestTimeRead>(const QList<ConversationTable> &tables)> readNewestTimes;
};

// A conversation whose newest time could not be read: its contact is left
// without a time and the pass went on with the next.
struct SkippedConversation
{
    QString userName;
    QString table;
    QString error;   // the engine's text
};

// What a pass over the conversations could not read, in the order met.
struct ContactTimesReport
{
    QList<SkippedConversation> skipped;
};

// Makes sure Friend has the column Last0ChatT and recomputes the times when
// `refresh` equals "the column was there before": a first read (refresh false,
// column just added) and a refresh of a store read before (refresh true, column
// present) recompute; a later read and a refresh of a store just met do not.
// A column whose every value is NULL while some contact's conversation has
// rows was left by a first read that never finished: a read treats it as
// missing and computes the times, without adding the column again.
// The addition and the first fill are one transaction, so an interrupted first
// read leaves the store as it was. scratch and list are the scratch query and
// the query for the user names. Returns whether it recomputed; report, when
// given, receives the conversations the pass could not read. Raises AppError
// when the column cannot be added (no Friend table) or the pass cannot go on
// (the store closed, a write refused), times written before that being kept;
// and, without a report, after the pass with the first conversation it could
// not read.
bool PrepareContactTimes(SqlConnection &db, SqlQuery &scratch, SqlQuery &list, bool refresh,
                         const ContactListCallbacks &callbacks, ContactTimesReport *report = nullptr);

// Recomputes Last0ChatT of every Friend row: the CreateTime of the newest
// message of the contact's conversation table; NULL when that table is empty
// or cannot be read (listed in the returned report). Contacts without a
// conversation table keep their value. Every time is read first, then all are
// written in one transaction, committed at the end, or up to the failing row
// when a failure ends the writing; inside a transaction of the caller's, they
// go in that one.
ContactTimesReport RecomputeContactTimes(SqlConnection &db, SqlQuery &list, const ContactListCallbacks &callbacks);

// Whether Friend has the column Last0ChatT (its name in any letter case).
// Raises AppError when Friend's columns cannot be read.
bool FriendHasLastChatColumn(SqlConnection &db);

// Opens the contact list query on `list` without changing the store file, in
// the order the window shows it. With the cached times the stored times are
// used, as on a later read of the store, unless `recompute` asks for them anew.
// Without them (or when asked) the times are computed as a first read computes
// them, but into a TEMP copy of Friend (the same columns, same rows in the same
// order, plus the column when missing): unqualified names find TEMP tables
// first, so the recompute and the contact list query run unchanged over the
// copy. scratch serves the look-ups; callbacks serve the computation as they
// serve PrepareContactTimes; report, when given, receives the conversations
// the computation could not read (without one, the first of them raises
// AppError). Raises AppError when the list cannot be built (no Friend table,
// no Friend_Ext table, an unreadable store).
void OpenContactListReadOnly(SqlConnection &db, SqlQuery &scratch, SqlQuery &list,
                             ContactTimesReport *report = nullptr, const ContactListCallbacks &callbacks = {},
                             bool recompute = false);
