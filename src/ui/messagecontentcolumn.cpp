#include "ui/messagecontentcolumn.h"

#include "core/messagecolumns.h"
#include "core/messagecontent.h"
#include "core/settingsfile.h"
#include "core/sqlite.h"
#include "ui/querygridmodel.h"

#include <QAction>

namespace {

// The stored fields a readable line is made from, in the order ReadableLine takes them.
const QStringList kSourceFields = {QStringLiteral("type"), QStringLiteral("Des"), QStringLiteral("message")};

int IntOr(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

MessageContentColumn::MessageContentColumn(QueryGridModel *model, SqlQuery *conversation, SqlConnection *store,
                                           std::function<QString()> conversationUser, QObject *parent)
    : QObject(parent),
      m_model(model),
      m_conversation(conversation),
      m_store(store),
      m_conversationUser(std::move(conversationUser))
{
    m_rawAction = new QAction(tr("显示原始内容"), this);
    m_rawAction->setObjectName(QStringLiteral("ShowRawContent"));
    m_rawAction->setCheckable(true);
    m_rawAction->setChecked(SettingsFile && SettingsFile->read(Settings::ShowRawContent));
    // The settings are written by setShowRaw, whose caller shows a failed write.
    connect(m_rawAction, &QAction::toggled, this, [this](bool raw) { showReadable(!raw); });

    // Another result (another contact, a search) may be another kind of
    // conversation: its reader is made anew when first asked for.
    connect(m_conversation, &SqlQuery::aboutToChange, this, &MessageContentColumn::forgetReader);
    // The names' statement must not outlive the connection it runs on. The
    // store emits this also from its destructor: everything it touches is
    // owned by this object, whose connections end with it.
    connect(m_store, &SqlConnection::aboutToClose, this, [this] {
        forgetReader();
        m_names.reset();
    });
    showReadable(!m_rawAction->isChecked());
}

MessageContentColumn::~MessageContentColumn()
{
    // The model may outlive this object: it must not call back into it.
    if (m_model)
        m_model->setDerivedText(MessageItem::Content, {}, nullptr);
}

bool MessageContentColumn::showsRaw() const
{
    return m_rawAction->isChecked();
}

void MessageContentColumn::setShowRaw(bool raw)
{
    m_rawAction->setChecked(raw);
    if (SettingsFile)
        SettingsFile->write(Settings::ShowRawContent, raw);
}

void MessageContentColumn::showReadable(bool readable)
{
    if (!m_model)
        return;
    if (!readable) {
        m_model->setDerivedText(MessageItem::Content, {}, nullptr);
        return;
    }
    // Made per row as the view asks, so nothing is copied or kept per row.
    m_model->setDerivedText(MessageItem::Content, kSourceFields, [this](const QStringList &values) {
        return reader().line(IntOr(values.at(0), 0), IntOr(values.at(1), -1), values.at(2));
    });
}

void MessageContentColumn::forgetReader()
{
    m_reader.reset();
}

const MessageContentReader &MessageContentColumn::reader()
{
    if (!m_reader) {
        if (!m_names && m_store->isOpen())
            m_names = std::make_unique<ContactNames>(*m_store);
        const QString user = m_conversationUser ? m_conversationUser() : QString();
        m_reader = std::make_unique<MessageContentReader>(IsGroupChat(user),
                                                          m_names ? m_names->lookup() : SenderNameLookup());
    }
    return *m_reader;
}

QString MessageContentColumn::textWindowText(int row)
{
    if (showsRaw() || !m_conversation->isOpen())
        return QString();
    bool typeOk = false, desOk = false;
    const qint64 type = m_conversation->toInt64(row, m_conversation->fieldIndex(kSourceFields.at(0)), &typeOk);
    const qint64 des = m_conversation->toInt64(row, m_conversation->fieldIndex(kSourceFields.at(1)), &desOk);
    const QString message = m_conversation->text(row, m_conversation->fieldIndex(kSourceFields.at(2)));
    return reader().textWindowText(typeOk ? int(type) : 0, desOk ? int(des) : -1, message);
}
