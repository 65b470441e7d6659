#pragma once

// The message grid's content column as a person reads it: group members by
// name, app messages as one line, placeholders as they are; or, when the
// "显示原始内容" item is ticked, the content exactly as the conversation query
// gives it. The choice is remembered in the settings file ([Global] ShowRaw).

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ContactNames;
class MessageContentReader;
class QAction;
class QueryGridModel;
class SqlConnection;
class SqlQuery;

class MessageContentColumn : public QObject
{
    Q_OBJECT
public:
    // model shows conversation, a query on store; conversationUser tells the
    // user name of the conversation on show (a group's ends in "@chatroom").
    // The checkable item is made here, for the owner to put into its menu.
    MessageContentColumn(QueryGridModel *model, SqlQuery *conversation, SqlConnection *store,
                         std::function<QString()> conversationUser, QObject *parent);
    ~MessageContentColumn() override;

    QAction *rawAction() const { return m_rawAction; }
    bool showsRaw() const;
    // Ticks or unticks the item and remembers the choice; throws AppError
    // when the settings file cannot be written (the grid follows anyway).
    void setShowRaw(bool raw);

    // The reader of the conversation on show, made when first needed; it
    // stays valid until the conversation query changes or the store closes.
    const MessageContentReader &reader();
    // What the text window shows for a row of the conversation: an app
    // message's readable form above its stored text, unless the stored
    // content is on show; a null text when the row has no readable form.
    QString textWindowText(int row);

private:
    void showReadable(bool readable);
    void forgetReader();

    QPointer<QueryGridModel> m_model;
    SqlQuery *m_conversation;
    SqlConnection *m_store;
    std::function<QString()> m_conversationUser;
    QAction *m_rawAction;
    // Group members' names, asked of the open store; dropped when it closes,
    // since its statement belongs to that connection.
    std::unique_ptr<ContactNames> m_names;
    std::unique_ptr<MessageContentReader> m_reader;
};
