#pragma once

// The viewer without its window: the open store, the contact list, the
// current contact as a value, the conversation shown for it, whole or
// searched with a filter, and the way from a searched message back to its
// place in the whole conversation. The main window binds its grids and
// controls to it; tests drive it without widgets.

#include "core/conversation.h"
#include "core/conversationfilter.h"

#include <QObject>
#include <QString>

#include <functional>

class SplitStore;
class SqlConnection;
class SqlQuery;
struct ContactListCallbacks;
struct ContactTimesReport;

// The contact whose profile and conversation are shown.
struct CurrentContact
{
    QString userName;
    QString userHash;   // of the user name: names the conversation table
    QString name;       // remark or nickname, as the contact list shows it
    int row = -1;       // in the contact list; -1 for none

    bool isValid() const { return row >= 0; }
};

class ViewerSession : public QObject
{
    Q_OBJECT
public:
    explicit ViewerSession(QObject *parent = nullptr);
    ~ViewerSession() override;

    // The store connection and the queries the grids show.
    SqlConnection &store() const { return *m_store; }
    SqlQuery &contactList() const { return *m_contacts; }
    SqlQuery &conversation() const { return *m_conversation; }

    // --- Contact list
    // Where a classic store's last chat times are kept.
    enum class ContactTimes {
        // In the store's own Friend.Last0ChatT: added and filled on the
        // store's first read, recomputed on a refresh.
        Cached,
        // Computed into a TEMP copy of Friend as the list opens, the store
        // never written (one the user may not write, a backup's).
        InMemory,
    };
    // Loads the contact list of the open store, newest conversation first,
    // contacts without one last; the first contact becomes the current one.
    // refresh recomputes the times (see PrepareContactTimes and
    // OpenContactListReadOnly). callbacks serve the computation; report
    // receives the conversations it could not read. Raises AppError when the
    // list cannot be built, the times written before that being kept.
    void loadContactList(ContactTimes times, bool refresh, const ContactListCallbacks &callbacks,
                         ContactTimesReport *report);
    // The same for a split store assembled on store(): its times are computed
    // anew into its TEMP contacts on every load, and nothing is written to its
    // files; what cannot be read is told by split.takeProblems().
    void loadSplitContactList(SplitStore &split, const ContactListCallbacks &callbacks);
    // Opens the contact list without changing the store file, the times
    // computed as on a first read, nothing reported to the user.
    void openContactListReadOnly(ContactTimesReport *report = nullptr);

    // --- Contacts
    // The contact list's row of the user name, or -1.
    int contactRow(const QString &userName) const;
    // The name the contact list shows for the user name (remark or
    // nickname); empty when the list does not hold it.
    QString contactName(const QString &userName) const;
    // Makes the contact on this row of the list the current one, and the
    // list's current row; an invalid row clears it.
    void setCurrentContact(int row);
    const CurrentContact &currentContact() const { return m_current; }

    // --- Conversation
    // How the whole conversation is read, beyond its rows (for example its
    // key pass on a worker): applied to every whole conversation shown.
    void setWholeConversationTuning(std::function<void(ConversationStatement &)> tune) { m_tune = std::move(tune); }
    const std::function<void(ConversationStatement &)> &wholeConversationTuning() const { return m_tune; }
    // The whole conversation of the current contact, as showWholeConversation runs it.
    ConversationStatement wholeConversationStatement() const;
    // Shows the current contact's whole conversation; the one a search
    // replaced is shown again from memory when the store has not changed
    // since. A conversation that cannot be read shows empty.
    void showWholeConversation();
    // Shows the current contact's conversation as the filter asks for it.
    // The whole conversation it replaces is kept for the way back.
    void search(const ConversationFilter &filter);
    // The messages shown (0 when the conversation could not be read).
    int messageCount() const;
    // Whether a filtered search result is shown: a search that left something out.
    bool showsSearchResult() const { return m_showsSearchResult; }
    bool showsWholeConversation() const { return m_showsWholeConversation; }

    // --- Jumps
    // From the conversation's current row of a search result to the same
    // message in the whole conversation. False, with nothing changed, when
    // there is nothing to jump from (no search result, no current message).
    // Otherwise the whole conversation is shown and *row receives the row of
    // the message there, or -1 when it cannot be told apart.
    bool jumpToContext(int *row);
    // To the message with this local id in the whole conversation of the
    // contact with this user name: the contact becomes the current one.
    // False, with nothing changed, when the contact list does not hold the
    // contact; *row receives the message's row or -1.
    bool jumpToMessage(const QString &userName, qint64 localId, int *row);

private:
    void openConversation(const ConversationStatement &st);
    void showNoConversation();

    SqlConnection *m_store = nullptr;
    SqlQuery *m_contacts = nullptr;
    SqlQuery *m_conversation = nullptr;
    SqlQuery *m_scratch = nullptr;
    // The user names whose last chat times a pass recomputes.
    SqlQuery *m_contactNames = nullptr;
    // The whole conversation a search replaced, kept for the way back.
    SqlQuery *m_conversationAside = nullptr;
    CurrentContact m_current;
    std::function<void(ConversationStatement &)> m_tune;
    bool m_showsSearchResult = false;
    bool m_showsWholeConversation = false;
};
