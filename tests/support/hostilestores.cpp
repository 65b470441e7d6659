/*
 * Builds SQLite stores whose schema carries extra statements, triggers or views, for tests that
 * check a reader only reads. Each case pairs a name with SQL that holds %1, %2 and %3
 * placeholders. BuildHostileStore fills the store with three contacts, replaces the placeholders
 * with a drop folder and two conversation table names, runs the SQL and closes the store.
 */
#include "support/hostilestores.h"

#include "support/exportfixture.h"

namespace {

// Appends text to Friend's CREATE text as it is stored, the way a tampered
// file would carry it; the engine itself reads only the first statement.
QString appendToFriendCreate(const QString &tail)
{
    // Quotes are doubled because the tail is spliced into a SQL string literal. For example, ";
    // VACUUM INTO '%1/copy.sqlite'" becomes "''%1/copy.sqlite''" here, and the UPDATE then stores
    // it back with single quotes.
    QString quoted = tail;
    quoted.replace(u'\'', QStringLiteral("''"));
    // writable_schema lets the UPDATE rewrite sqlite_master directly. The same batch turns it off
    // again.
    return QStringLiteral("PRAGMA writable_schema=ON;"
                          "UPDATE sqlite_master SET sql = sql || '%1' WHERE name = 'Friend';"
                          "PRAGMA writable_schema=OFF;")
        .arg(quoted);
}

} // namespace

QList<HostileStoreCase> HostileStoreCases()
{
    // %2 and %3 are left for BuildHostileStore to fill, so the list does not depend on any store.
    // %3 names the table of wxid_v, who gets no message, so the last case puts a view where that
    // table would be.
    return {
        {QStringLiteral("CREATE text with VACUUM INTO"), appendToFriendCreate(QStringLiteral("; VACUUM INTO '%1/copy.sqlite'"))},
        {QStringLiteral("CREATE text with ATTACH"),
         appendToFriendCreate(QStringLiteral("; ATTACH '%1/attached.sqlite' AS evil; CREATE TABLE evil.t (a)"))},
        {QStringLiteral("CREATE text with DROP"), appendToFriendCreate(QStringLiteral("; DROP TABLE %2; DROP TABLE Friend_Ext"))},
        {QStringLiteral("CREATE text naming the column in a comment"), appendToFriendCreate(QStringLiteral(" -- Last0ChatT"))},
        {QStringLiteral("trigger deleting a conversation"),
         QStringLiteral("CREATE TRIGGER wipe AFTER UPDATE ON Friend BEGIN DELETE FROM %2; END")},
        {QStringLiteral("trigger inserting rows"),
         QStringLiteral("CREATE TRIGGER plant AFTER UPDATE ON Friend BEGIN "
                        "INSERT INTO Friend_Ext (UsrName) VALUES ('intruder' || NEW.rowid); END")},
        {QStringLiteral("trigger calling an unknown function"),
         QStringLiteral("CREATE TRIGGER unknown BEFORE UPDATE ON Friend BEGIN SELECT no_such_function(NEW.UsrName); END")},
        {QStringLiteral("trigger loading an extension"),
         QStringLiteral("CREATE TRIGGER loader AFTER UPDATE ON Friend BEGIN SELECT load_extension('%1/evil.so'); END")},
        {QStringLiteral("view standing in for Friend_Ext"),
         QStringLiteral("CREATE TABLE ExtRows AS SELECT * FROM Friend_Ext; DROP TABLE Friend_Ext;"
                        "CREATE VIEW Friend_Ext AS SELECT * FROM ExtRows")},
        {QStringLiteral("view standing in for a conversation"),
         QStringLiteral("CREATE VIEW \"%3\" AS SELECT MesLocalID, 999999 AS CreateTime FROM %2")},
    };
}

void BuildHostileStore(FixtureStore &store, const HostileStoreCase &hostile, const QString &dropFolder)
{
    store.addContact(QStringLiteral("wxid_a"), QStringLiteral("甲"));
    store.addMessage(QStringLiteral("wxid_a"), 100, QStringLiteral("a"), 1, 0);
    store.addContact(QStringLiteral("wxid_b"), QStringLiteral("乙"));
    store.addMessage(QStringLiteral("wxid_b"), 200, QStringLiteral("b"), 1, 1);
    store.addContact(QStringLiteral("wxid_v"), QStringLiteral("丙"));
    QString sql = hostile.sql;
    // QString::replace fills every occurrence of each placeholder, for example both %2 uses in the
    // trigger and the view cases.
    sql.replace(QStringLiteral("%1"), dropFolder);
    sql.replace(QStringLiteral("%2"), FixtureStore::chatTable(QStringLiteral("wxid_a")));
    sql.replace(QStringLiteral("%3"), FixtureStore::chatTable(QStringLiteral("wxid_v")));
    store.exec(sql);
    // Closing here releases the fixture's connection before the reader under test opens the file.
    store.close();
}
