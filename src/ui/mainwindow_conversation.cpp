// The conversation of the current contact, the search strip and the profile.
#include "ui/mainwindow.h"

#include "core/conversation.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/textcut.h"
#include "core/profile.h"
#include "core/sqlite.h"
#include "core/storelayout.h"
#include "core/viewersession.h"
#include "ui/filterchoices.h"
#include "ui/handlerguard.h"
#include "ui/querygridmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextDocument>

namespace {

// Watches the input in the contact view: when a key or mouse button goes
// down there and when it comes up again. A press that lands on a row and a
// release on the same row with the left button is a click.
class ContactInputFilter : public QObject
{
public:
    ContactInputFilter(QTableView *view, std::function<void(bool mouse)> onPress,
                       std::function<void(bool mouse, bool reload)> onRelease)
        : QObject(view), m_view(view), m_viewport(view->viewport()), m_onPress(std::move(onPress)),
          m_onRelease(std::move(onRelease))
    {
        view->installEventFilter(this);
        m_viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == m_view)
                m_onPress(false);
            break;
        case QEvent::KeyRelease:
            // Every key released reloads, not the repeats of a key held down:
            // it is released once.
            if (watched == m_view && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
                m_onRelease(false, true);
            break;
        case QEvent::FocusOut:
            // A key whose release goes to another widget no longer holds the highlight.
            if (watched == m_view)
                m_onRelease(false, false);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (watched == m_viewport) {
                m_pressedRow = m_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row();
                m_onPress(true);
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched == m_viewport) {
                const auto *me = static_cast<QMouseEvent *>(event);
                if (me->buttons() != Qt::NoButton)
                    break;
                const int row = m_view->indexAt(me->position().toPoint()).row();
                const bool click = me->button() == Qt::LeftButton && row >= 0 && row == m_pressedRow;
                m_pressedRow = -1;
                m_onRelease(true, click);
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Kept, so events arriving while the view is destroyed never ask it for its parts.
    QTableView *m_view;
    QWidget *m_viewport;
    std::function<void(bool)> m_onPress;
    std::function<void(bool, bool)> m_onRelease;
    int m_pressedRow = -1;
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
    return LeftWholeCharacters(text, limit);
}

constexpr qsizetype kLabelLimit = 1024;
constexpr qsizetype kMemoLimit = 4096;

} // namespace

void MainWindow::setupConversation()
{
    m_contactInputFilter = new ContactInputFilter(
        m_contactView, [this](bool mouse) { beginContactInput(mouse ? MouseInput : KeyInput); },
        [this](bool mouse, bool reload) { endContactInput(mouse ? MouseInput : KeyInput, reload); });
    connect(m_contactView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MainWindow::followContactHighlight);
    m_session->setWholeConversationTuning(
        [this](ConversationStatement &st) { startQuickly(st.keyed, m_session->currentContact().userHash); });
}

int MainWindow::messageRowOfServerId(qint64 mesSvrId) const
{
    return m_messageModel->firstRowWithValue(QStringLiteral("MesSvrID"), mesSvrId);
}

bool MainWindow::showsSearchResult() const
{
    return m_session->showsSearchResult();
}

void MainWindow::loadConversation()
{
    // The contact the view's highlight is on becomes the session's current one.
    m_session->setCurrentContact(m_contactQuery->currentRow());
    showProfile();
    m_session->showWholeConversation();
    showMessageCount();
}

void MainWindow::startQuickly(KeyedRowsSpec &keyed, const QString &userHash) const
{
    // The whole conversation shows its count and first screen at once, and
    // the rest of its keys are read on a worker with a connection of its own.
    const QString table = ChatTableName(userHash);
    keyed.worker = workerStore();
    if (m_splitStore) {
        // The sum of each file's count: through the union view a count steps
        // through every row.
        keyed.countSql = m_splitStore->messageCountSql(table);
        const QString view = m_splitStore->viewStatement(table);
        if (!view.isEmpty())
            keyed.worker.setupStatements << view;
    } else {
        keyed.countSql = SelectConversation(ConversationColumns::Count, userHash, {}, ConversationOrder::Stored).sql;
    }
}

void MainWindow::showMessageCount()
{
    setLabel(m_countLabel, CountText(m_session->messageCount()));
}

void MainWindow::searchConversation()
{
    RunHandler(this, [this] {
        ConversationFilter filter;
        filter.direction = ChosenDirection(m_directionBox);
        filter.kind = ChosenKind(m_typeBox);
        filter.keyword = m_keywordEdit->text();
        filter.newestFirst = m_reverseBox->isChecked();
        // Pictures and voice messages never use a keyword: the box is emptied.
        if (filter.effectiveKeyword() != filter.keyword) {
            m_keywordEdit->clear();
            filter.keyword.clear();
        }
        m_session->search(filter);
        showMessageCount();
    });
}

void MainWindow::showCurrentContact()
{
    // Before any store is read the list holds nothing to load.
    if (!m_contactQuery->isOpen())
        return;
    RunHandler(this, [this] { loadConversation(); });
}

void MainWindow::showCurrentContactAfterKey()
{
    if (!m_contactQuery->isOpen())
        return;
    RunHandler(this, [this] { loadConversation(); });
}

void MainWindow::followContactHighlight(const QModelIndex &current)
{
    if (!current.isValid() || !m_followsHighlight)
        return;
    // Moving through the list with a key held down, or dragging over it,
    // passes rows nobody asked to see: the row is loaded once, on release.
    if (m_contactInputHeld != NoContactInput) {
        m_contactLoadPending = true;
        return;
    }
    showCurrentContact();
}

void MainWindow::beginContactInput(ContactInput kind)
{
    m_contactInputHeld |= kind;
}

void MainWindow::endContactInput(ContactInput kind, bool reload)
{
    m_contactInputHeld &= ~kind;
    m_contactLoadPending = m_contactLoadPending || reload;
    if (m_contactInputHeld != NoContactInput || !m_contactLoadPending)
        return;
    m_contactLoadPending = false;
    showCurrentContact();
}

void MainWindow::showProfile()
{
    // 1. The default avatar shows until a picture is loaded.
    m_avatar->clear();
    const QString user = m_session->currentContact().userName;
    const QString hash = Md5Lower(user);
    // 2–3. The avatar is never read in place: a working copy in the temporary
    // folder, replaced on every showing, is loaded instead.
    const QString avatar = accountFile(AvatarRelativePath(hash));
    const QString copyFolder = workingCopyFolder();
    if (!avatar.isEmpty() && !copyFolder.isEmpty()) {
        const QString copy = AvatarCopyPath(hash, copyFolder);
        QFile::remove(copy);
        QFile::copy(avatar, copy);
        // Decoded straight to the 65 x 65 it is shown at (stretched, as the
        // profile always shows it): a photo-sized avatar never costs the
        // memory of its full size.
        // At the screen's device-pixel ratio, so it stays sharp on a scaled screen.
        const qreal ratio = m_avatar->devicePixelRatioF();
        QImageReader reader(copy, "JPEG");
        reader.setAutoDetectImageFormat(false);
        reader.setScaledSize(QSize(qRound(65 * ratio), qRound(65 * ratio)));
        QImage picture = reader.read();
        picture.setDevicePixelRatio(ratio);
        if (!picture.isNull())
            m_avatar->setPixmap(QPixmap::fromImage(picture));
        else
            m_avatar->clear();
    }
    // 4. User name.
    setLabel(m_accountIdLabel, shownPart(tr("帐号：") + user, kLabelLimit));
    // 5. Sex icon: 1 and 2 only; an empty or unreadable value counts as 0.
    bool ok = false;
    qint64 sex = m_contactQuery->toInt64(m_session->currentContact().row, m_contactQuery->fieldIndex(QStringLiteral("Sex")), &ok);
    if (!ok)
        sex = 0;
    m_maleIcon->setVisible(sex == 1);
    m_femaleIcon->setVisible(sex == 2);
    // 6–7. The extended record; a store error here ends the caller's handler.
    m_profileQuery->setSql(ProfileSql());
    m_profileQuery->setParams({user});
    m_profileQuery->open();
    const QString r = m_profileQuery->recordCount() > 0 ? m_profileQuery->textByName(QStringLiteral("ConStrRes2")) : QString();
    // 8–9. Signature and region.
    const ProfileTexts texts = ProfileFromExtText(r);
    const QString signature = shownPart(texts.signature, kMemoLimit);
    m_signatureBox->setPlainText(signature);
    // The whole text, as it is, where the box shows only its start.
    m_signatureBox->setToolTip(signature.isEmpty() ? QString() : Qt::convertFromPlainText(signature, Qt::WhiteSpaceNormal));
    setLabel(m_regionLabel, shownPart(texts.region, kLabelLimit));
}
