#pragma once

// The newest time of every conversation read on two connections at once: the
// contact list's times are most of what opening a large store costs, and the
// engine's reading of the tables is what a second processor halves.

#include "core/contactlist.h"

#include <functional>

class SqlConnection;

// What ReadNewestTimes(db, tables) gives, in the same order, with part of the
// tables read on a second connection that openSecond opens, on a thread of its
// own; it must see every table as db does. When openSecond returns false or
// raises AppError, db reads them all.
std::vector<NewestTimeRead> ReadNewestTimesOnTwoConnections(SqlConnection &db, const QList<ConversationTable> &tables,
                                                            const std::function<bool(SqlConnection &)> &openSecond);
