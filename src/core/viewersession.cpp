#include "core/viewersession.h"

#include "core/apperror.h"
#include "core/contactlist.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "core/storelayout.h"

ViewerSession::ViewerSession(QObject *parent)
    : QObject(parent)
{
    m_store = new SqlConnection(this);
    m_conversation = new SqlQuery(m_store, this);
    m_contacts = new SqlQuery(m_store, this);
    m_scratch = new SqlQuery(m_store, this);
    m_contactNames = new SqlQuery(m_store, this);
    m_conversationAside = new SqlQuery(m_store, this);
    m_conversationAside->setObjectName(QStringLiteral("ConversationAside"));
}

ViewerSession::~ViewerSession() = default;

void ViewerSession::loadContactList(ContactTimes times, bool refresh, const ContactListCallbacks &callbacks,
                                    ContactTimesReport *report)
{
    if (times == ContactTimes::InMemory) {
        OpenContactListReadOnly(*m_store, *m_contactNames, *m_contacts, report, callbacks, refresh);
    } else {
        PrepareContactTimes(*m_store, *m_scratch, *m_contactNames, refresh, callbacks, report);
        m_contacts->setSql(StoreSql::ContactList());
        m_contacts->open();
    }
    setCurrentContact(m_contacts->currentRow());
}

void ViewerSession::loadSplitContactList(SplitStore &split, const ContactListCallbacks &callbacks)
{
    split.computeContactTimes(*m_store, callbacks);
    m_contacts->setSql(StoreSql::ContactList());
    m_contacts->open();
    setCurrentContact(m_contacts->currentRow());
}

void ViewerSession::openContactListReadOnly(ContactTimesReport *report)
{
    loadContactList(ContactTimes::InMemory, false, {}, report);
}

int ViewerSession::contactRow(const QString &userName) const
{
    if (!m_contacts->isOpen())
        return -1;
    const int userField = m_contacts->fieldIndex(QStringLiteral("UsrName"));
    for (int row = 0; row < m_contacts->recordCount(); ++row)
        if (m_contacts->text(row, userField) == userName)
            return row;
    return -1;
}

QString ViewerSession::contactName(const QString &userName) const
{
    const int row = contactRow(userName);
    return row < 0 ? QString() : m_contacts->text(row, m_contacts->fieldIndex(QStringLiteral("NickName0")));
}

void ViewerSession::setCurrentContact(int row)
{
    if (!m_contacts->isOpen() || row < 0 || row >= m_contacts->recordCount()) {
        m_current = CurrentContact();
        return;
    }
    m_contacts->setCurrentRow(row);
    m_current.row = row;
    m_current.userName = m_contacts->text(row, m_contacts->fieldIndex(QStringLiteral("UsrName")));
    m_current.userHash = Md5Lower(m_current.userName);
    m_current.name = m_contacts->text(row, m_contacts->fieldIndex(QStringLiteral("NickName0")));
}

ConversationStatement ViewerSession::wholeConversationStatement() const
{
    ConversationStatement st = WholeConversation(m_current.userHash);
    if (m_tune)
        m_tune(st);
    return st;
}

void ViewerSession::showWholeConversation()
{
    if (!m_current.isValid()) {
        showNoConversation();
        return;
    }
    const ConversationStatement st = wholeConversationStatement();
    // The same rows the statement would read again: shown from memory, with
    // the first row current as after a load.
    if (m_conversationAside->sql() == st.sql && m_conversationAside->params() == st.params
        && m_conversationAside->isCurrent()) {
        m_conversationAside->first();
        m_conversation->swapResult(*m_conversationAside);
        m_conversationAside->close();
        m_showsWholeConversation = true;
        return;
    }
    // Another conversation, or the store changed: its memory goes before the
    // next load takes its own.
    m_conversationAside->close();
    openConversation(st);
    m_showsWholeConversation = m_conversation->isOpen();
}

void ViewerSession::search(const ConversationFilter &filter)
{
    // Keep the whole conversation the search replaces, for the way back. A
    // search that replaces another search keeps what was kept before.
    if (m_showsWholeConversation && m_conversation->isOpen()) {
        m_conversationAside->close();
        m_conversation->swapResult(*m_conversationAside);
    }
    m_showsWholeConversation = false;
    m_showsSearchResult = filter.isFiltered();
    if (!m_current.isValid()) {
        m_conversation->close();
        return;
    }
    openConversation(FilteredConversation(m_current.userHash, filter));
}

void ViewerSession::showNoConversation()
{
    // An empty contact list has no conversation to show: the grid is empty.
    m_conversationAside->close();
    m_conversation->close();
    m_showsWholeConversation = false;
}

void ViewerSession::openConversation(const ConversationStatement &st)
{
    m_conversation->setSql(st.sql);
    m_conversation->setParams(st.params);
    // A conversation may hold a million messages: the grid reads the rows
    // on screen by key, a window at a time.
    m_conversation->setKeyedRows(st.keyed);
    try {
        m_conversation->open();
    } catch (const AppError &) {
        // Above all a contact without a conversation table: it shows empty.
    }
}

int ViewerSession::messageCount() const
{
    return m_conversation->isOpen() ? m_conversation->recordCount() : 0;
}

bool ViewerSession::jumpToContext(int *row)
{
    if (!m_showsSearchResult || !m_conversation->isOpen() || m_conversation->eof())
        return false;
    const int idField = m_conversation->fieldIndex(QStringLiteral("MesSvrID"));
    const int current = m_conversation->currentRow();
    // A message without identifier cannot be told apart from others.
    const bool hasId = idField >= 0 && !m_conversation->isNull(current, idField);
    bool numeric = false;
    const qint64 id = m_conversation->toInt64(current, idField, &numeric);
    const QString idText = m_conversation->text(current, idField);
    // The hit's own row holds the identifier, so the first row holding it is
    // that one or one before it: found without walking the conversation.
    bool localKnown = false;
    const qint64 localId = m_conversation->toInt64(current, m_conversation->fieldIndex(QStringLiteral("MesLocalID")), &localKnown);

    showWholeConversation();

    *row = -1;
    const int field = m_conversation->fieldIndex(QStringLiteral("MesSvrID"));
    if (hasId && numeric && m_conversation->isOpen()) {
        *row = m_conversation->findFirst(field, id, localKnown ? std::optional<qint64>(localId) : std::nullopt);
    } else if (hasId && m_conversation->isOpen()) {
        // An identifier that is not a number (the app never writes one) is
        // still looked for by its text.
        for (int r = 0; field >= 0 && r < m_conversation->recordCount(); ++r) {
            if (!m_conversation->isNull(r, field) && m_conversation->text(r, field) == idText) {
                *row = r;
                break;
            }
        }
    }
    m_showsSearchResult = false;
    return true;
}

bool ViewerSession::jumpToMessage(const QString &userName, qint64 localId, int *row)
{
    const int contact = contactRow(userName);
    if (contact < 0)
        return false;
    setCurrentContact(contact);
    showWholeConversation();
    // Back in the whole conversation, as after the context jump.
    m_showsSearchResult = false;
    *row = m_conversation->findFirst(m_conversation->fieldIndex(QStringLiteral("MesLocalID")), localId);
    return true;
}
