// The conversation of the current contact, the search strip and the profile.
#include "ui/tform1.h"

#include "core/conversation.h"
#include "core/exportfolder.h"
#include "core/profile.h"
#include "core/sqlite.h"
#include "ui/handlerguard.h"
#include "ui/querygridmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTableView>

namespace {

// Reports every key released in the contact view (not the repeats of a key
// held down: it is released once).
class KeyReleaseFilter : public QObject
{
public:
    KeyReleaseFilter(QObject *parent, std::function<void()> onRelease)
        : QObject(parent), m_onRelease(std::move(onRelease))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            m_onRelease();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onRelease;
};

void setLabel(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

// The start of a profile text, as much as its control could ever show. The
// labels show one short line and the memo two; laying out a text of megabytes
// that a foreign program left in the store would stall every click on the
// contact for seconds.
QString shownPart(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
}

constexpr qsizetype kLabelLimit = 1024;
constexpr qsizetype kMemoLimit = 4096;

} // namespace

void TForm1::setupConversation()
{
    cxGridDBTableView2->installEventFilter(new KeyReleaseFilter(this, [this] { cxGridDBTableView2KeyUp(); }));
    m_conversationAside = new SqlQuery(UniC1, this);
    m_conversationAside->setObjectName(QStringLiteral("ConversationAside"));
}

int TForm1::MessageRowOfMesSvrID(qint64 mesSvrId) const
{
    return DS1->firstRowWithValue(QStringLiteral("MesSvrID"), mesSvrId);
}

void TForm1::serh0()
{
    rpic();
    const ConversationStatement st = WholeConversation(Md5Lower(UniQ2->textByName(QStringLiteral("UsrName"))));
    // The same rows the statement would read again: shown from memory, with
    // the first row current as after a load.
    if (m_conversationAside->sql() == st.sql && m_conversationAside->params() == st.params
        && m_conversationAside->isCurrent()) {
        m_conversationAside->first();
        UniQ1->swapResult(*m_conversationAside);
        m_conversationAside->close();
        m_showsWholeConversation = true;
        setLabel(Label1, CountText(UniQ1->recordCount()));
        return;
    }
    // Another conversation, or the store changed: its memory goes before the
    // next load takes its own.
    m_conversationAside->close();
    openConversation(st);
    m_showsWholeConversation = UniQ1->isOpen();
}

void TForm1::serh(const QString &strs, const QString &strs1, const QString &ords, const QString &tb)
{
    // Keep the whole conversation the search replaces, for the way back. A
    // search that replaces another search keeps what was kept before.
    if (m_showsWholeConversation && UniQ1->isOpen()) {
        m_conversationAside->close();
        UniQ1->swapResult(*m_conversationAside);
    }
    m_showsWholeConversation = false;
    FilterActive = SearchIsFiltered(Edit1->text(), ComboBox1->currentIndex(), ComboBox2->currentIndex());
    openConversation(SearchConversation(strs, strs1, ords, tb, Edit1->text()));
}

void TForm1::openConversation(const ConversationStatement &st)
{
    UniQ1->setSql(st.sql);
    UniQ1->setParams(st.params);
    try {
        UniQ1->open();
    } catch (const AppError &) {
        // Above all a contact without a conversation table: the grid stays empty.
        setLabel(Label1, CountText(0));
        return;
    }
    setLabel(Label1, CountText(UniQ1->recordCount()));
}

void TForm1::BitBtn6Click()
{
    RunHandler(this, [this] {
        SearchStrip strip;
        strip.direction = ComboBox1->currentIndex();
        strip.type = ComboBox2->currentIndex();
        strip.keyword = Edit1->text();
        strip.reversed = CheckBox1->isChecked();
        const StripPieces pieces = PiecesOfStrip(strip);
        if (pieces.keyword != strip.keyword)
            Edit1->clear();
        const QString tb = Md5Lower(UniQ2->textByName(QStringLiteral("UsrName")));
        serh(pieces.strs, pieces.strs1, pieces.ords, tb);
    });
}

void TForm1::cxGridDBTableView2CellClick()
{
    // Before any store is read the list holds nothing to load.
    if (!UniQ2->isOpen())
        return;
    RunHandler(this, [this] { serh0(); });
}

void TForm1::cxGridDBTableView2KeyUp()
{
    if (!UniQ2->isOpen())
        return;
    RunHandler(this, [this] { serh0(); });
}

void TForm1::rpic()
{
    // 1. The default avatar shows until a picture is loaded.
    Image1->clear();
    const QString user = UniQ2->textByName(QStringLiteral("UsrName"));
    const QString hash = Md5Lower(user);
    // 2–3. The avatar is never read in place: a working copy in the temporary
    // folder, replaced on every showing, is loaded instead.
    const QString avatar = AvatarPath(AccountDir, hash);
    if (FileExists(avatar)) {
        const QString copy = AvatarCopyPath(hash);
        QFile::remove(copy);
        QFile::copy(avatar, copy);
        // Decoded straight to the 65 x 65 it is shown at (stretched, as the
        // profile always shows it): a photo-sized avatar never costs the
        // memory of its full size.
        QImageReader reader(copy, "JPEG");
        reader.setAutoDetectImageFormat(false);
        reader.setScaledSize(QSize(65, 65));
        const QImage picture = reader.read();
        if (!picture.isNull())
            Image1->setPixmap(QPixmap::fromImage(picture));
        else
            Image1->clear();
    }
    // 4. User name.
    setLabel(Label3, shownPart(QStringLiteral("帐号：") + user, kLabelLimit));
    // 5. Sex icon: 1 and 2 only; an empty or unreadable value counts as 0.
    bool ok = false;
    qint64 sex = UniQ2->toInt64(UniQ2->currentRow(), UniQ2->fieldIndex(QStringLiteral("Sex")), &ok);
    if (!ok)
        sex = 0;
    Image01->setVisible(sex == 1);
    Image02->setVisible(sex == 2);
    // 6–7. The extended record; a store error here ends the caller's handler.
    UniQ3->setSql(ProfileSql());
    UniQ3->setParams({user});
    UniQ3->open();
    const QString r = UniQ3->recordCount() > 0 ? UniQ3->textByName(QStringLiteral("ConStrRes2")) : QString();
    // 8–9. Signature and region.
    const ProfileTexts texts = ProfileFromExtText(r);
    cxMemo1->setPlainText(shownPart(texts.signature, kMemoLimit));
    setLabel(Label2, shownPart(texts.region, kLabelLimit));
}
