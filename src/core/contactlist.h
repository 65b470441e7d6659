#pragma once

// The cached last-message times behind the contact list: the column
// Friend.Last0ChatT, added the first time a store is read and recomputed on
// demand.

#include <functional>

class SqlConnection;
class SqlQuery;

struct ContactListCallbacks
{
    // Runs the recompute; the window layer shows its busy window around it.
    // Without it the work just runs.
    std::function<void(const std::function<void()> &work)> runBusy;
    // Serves the event queue for a moment; called twice for every contact that
    // has a conversation table.
    std::function<void()> yield;
};

// Makes sure Friend has the column Last0ChatT and recomputes the times when
// `refresh` equals "the column was there before": a first read (refresh false,
// column just added) and a refresh of a store read before (refresh true, column
// present) recompute; a later read and a refresh of a store just met do not.
// scratch and list are the scratch query and the query for the user names.
// Returns whether it recomputed. Raises AppError when the column cannot be
// added (no Friend table) or the recompute fails; times written before the
// failure are kept.
bool PrepareContactTimes(SqlConnection &db, SqlQuery &scratch, SqlQuery &list, bool refresh,
                         const ContactListCallbacks &callbacks);

// Recomputes Last0ChatT of every Friend row: the CreateTime of the newest
// message of the contact's conversation table; NULL when that table is empty.
// Contacts without a conversation table keep their value. All updates go in one
// transaction, committed at the end, or up to the failing row when a failure
// ends the pass.
void RecomputeContactTimes(SqlConnection &db, SqlQuery &list, const ContactListCallbacks &callbacks);

// Opens the contact list query on `list` without changing the store file, in
// the order the window shows it. With the cached column the stored times are
// used, as on a later read of the store. Without it the times are computed as a
// first read computes them, but into a TEMP copy of Friend (same definition,
// same rows in the same order, plus the column): unqualified names find TEMP
// tables first, so the recompute and the contact list query run unchanged over
// the copy. scratch serves the look-ups. Raises AppError when the list cannot
// be built (no Friend table, no Friend_Ext table, an unreadable store).
void OpenContactListReadOnly(SqlConnection &db, SqlQuery &scratch, SqlQuery &list);
