#pragma once

// The contacts of a split store: MM.sqlite's Friend and Friend_Ext merged with
// WCDB_Contact's Friend into TEMP tables of those names, over which the
// contact list and profile statements run unchanged.

#include <QByteArray>
#include <QString>

class SqlConnection;

// The names a WCDB_Contact row keeps in its dbContactRemark blob.
struct ContactRemark
{
    QString nickName;   // field 1
    QString alias;      // field 2: the account id shown to users
    QString remark;     // field 3
};
// Whatever the blob holds (NULL, empty, truncated, garbage), what can be read.
ContactRemark ReadContactRemark(const QByteArray &blob);

// Builds TEMP Friend (with an empty Last0ChatT column) and TEMP Friend_Ext:
// MM.sqlite's rows in their order, then WCDB_Contact's contacts that MM.sqlite
// lacks, in theirs; one row per user name. Where WCDB_Contact gives a contact a
// remark or a nickname, its names replace MM.sqlite's; otherwise MM.sqlite's
// stay, and a contact left with no name shows its user name.
// contactSchema names the attached WCDB_Contact (empty: none). A WCDB_Contact
// that cannot be read leaves MM.sqlite's contacts alone and returns its
// engine text in contactError. Raises AppError when the TEMP tables cannot be
// built.
void BuildSplitContacts(SqlConnection &db, const QString &contactSchema, QString *contactError);
