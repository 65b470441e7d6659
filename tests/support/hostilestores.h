#pragma once

#include <QList>
#include <QString>

class FixtureStore;

// Stores whose schema carries someone else's code: statements appended to a
// table's CREATE text, triggers on Friend, views standing in for tables. Each
// holds the same three contacts: wxid_b (newest message at 200), wxid_a (at
// 100) and wxid_v (no conversation table), and a reader that treats the schema
// as data shows them in that order and changes nothing.
struct HostileStoreCase
{
    QString name;
    // Run on the finished store; %1 is a folder where the store's statements
    // would create files, %2 the conversation table of wxid_a.
    QString sql;
};

QList<HostileStoreCase> HostileStoreCases();

// Writes the three contacts, then the case's SQL, and closes the store.
void BuildHostileStore(FixtureStore &store, const HostileStoreCase &hostile, const QString &dropFolder);
