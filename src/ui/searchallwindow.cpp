/*
 * Builds the window that searches every conversation, and drives the background searches behind
 * it. startSearch reads the filter strip into a SearchAllRequest, resets the model and starts a
 * SearchAllWorker on a new QThread. The worker's queued signals bring batches and progress back,
 * each tagged with the search id that was current when it started, so output from a stopped search
 * is dropped. m_running keeps each thread and worker pair until its thread finishes, including
 * cancelled searches still winding down, while m_current points only at the search whose results
 * are shown. stopSearch, clearResults, closeEvent and the destructor each cancel before anything
 * else is torn down.
 */
#include "ui/searchallwindow.h"
#include "ui/namedwidget.h"

#include "core/conversation.h"
#include "core/threadhandoff.h"
#include "ui/artwork.h"
#include "ui/filterchoices.h"
#include "ui/gridview.h"
#include "ui/handlerguard.h"
#include "ui/searchallmodel.h"
#include "ui/uifonts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Starts on today's date and disabled; buildLayout enables it only while its check box is ticked,
// and startSearch reads it only then.
QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *edit = MakeNamed<QDateEdit>(parent, name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setDate(QDate::currentDate());
    edit->setEnabled(false);
    return edit;
}

} // namespace

// The source function is stored, not called: startSearch asks it afresh each time, so a search
// sees the store and conversations as they are at that moment. WA_DeleteOnClose makes closing the
// window destroy it, which runs the destructor's thread shutdown.
SearchAllWindow::SearchAllWindow(QWidget *parent, std::function<SearchAllSource()> source)
    : QWidget(parent, Qt::Window), m_source(std::move(source))
{
    setObjectName(QStringLiteral("searchAllWindow"));
    setWindowTitle(tr("搜索全部聊天"));
    setWindowIcon(Artwork::WindowIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));
    buildLayout();
    resize(860, 560);
}

SearchAllWindow::~SearchAllWindow()
{
    // Every search still running ends at its next check, which comes within a
    // few thousand engine steps: waiting for it is short, and no thread
    // outlives the window.
    m_current = nullptr;
    // All workers are cancelled before any wait, so they wind down side by side and the total wait
    // is close to the slowest one rather than the sum.
    for (const Running &r : std::as_const(m_running))
        r.worker->cancel();
    for (const Running &r : std::as_const(m_running)) {
        r.thread->quit();
        // The worker lives on this thread, so it and the thread are deleted only after wait has
        // returned.
        r.thread->wait();
        delete r.worker;
        delete r.thread;
    }
    m_running.clear();
}

void SearchAllWindow::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(6);
    root->addLayout(filters);
    m_keywordEdit = MakeNamed<QLineEdit>(this, "searchAllKeyword");
    m_keywordEdit->setPlaceholderText(tr("关键字"));
    m_keywordEdit->setMinimumWidth(160);
    filters->addWidget(m_keywordEdit, 1);
    // The search strip's items, in its order.
    m_directionBox = MakeNamed<QComboBox>(this, "searchAllDirection");
    m_directionBox->addItems({tr("全部"), tr("对方"), tr("我")});
    filters->addWidget(m_directionBox);
    m_typeBox = MakeNamed<QComboBox>(this, "searchAllType");
    m_typeBox->addItems({tr("全部"), tr("文字"), tr("图片"), tr("语音")});
    filters->addWidget(m_typeBox);
    m_sinceBox = MakeNamed<QCheckBox>(this, "searchAllSinceBox");
    m_sinceBox->setText(tr("从"));
    filters->addWidget(m_sinceBox);
    m_sinceEdit = dateEdit(this, "searchAllSince");
    filters->addWidget(m_sinceEdit);
    m_untilBox = MakeNamed<QCheckBox>(this, "searchAllUntilBox");
    m_untilBox->setText(tr("到"));
    filters->addWidget(m_untilBox);
    m_untilEdit = dateEdit(this, "searchAllUntil");
    filters->addWidget(m_untilEdit);
    m_searchButton = MakeNamed<QPushButton>(this, "searchAllButton");
    m_searchButton->setText(tr("搜索"));
    m_searchButton->setIcon(Artwork::SearchGlyph());
    filters->addWidget(m_searchButton);
    m_stopButton = MakeNamed<QPushButton>(this, "searchAllStop");
    m_stopButton->setText(tr("停止"));
    m_stopButton->setEnabled(false);
    filters->addWidget(m_stopButton);
    m_reverseBox = MakeNamed<QCheckBox>(this, "searchAllReverse");
    m_reverseBox->setText(tr("倒序"));
    filters->addWidget(m_reverseBox);

    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    root->addLayout(status);
    m_countLabel = MakeNamed<QLabel>(this, "searchAllCount");
    m_countLabel->setTextFormat(Qt::PlainText);
    {
        QFont bold = m_countLabel->font();
        bold.setBold(true);
        m_countLabel->setFont(bold);
        QPalette pal = m_countLabel->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        m_countLabel->setPalette(pal);
    }
    status->addWidget(m_countLabel, 1);
    m_progressBar = MakeNamed<QProgressBar>(this, "searchAllProgress");
    // An empty 0..1 bar before the first search; startSearch later sets the maximum to the number
    // of conversations.
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_progressBar->setFixedWidth(220);
    m_progressBar->setTextVisible(true);
    // Shows done over total, for example 37/120.
    m_progressBar->setFormat(QStringLiteral("%v/%m"));
    status->addWidget(m_progressBar);
    m_exportButton = MakeNamed<QPushButton>(this, "searchAllExport");
    m_exportButton->setText(tr("导出"));
    m_exportButton->setIcon(Artwork::ExportGlyph());
    status->addWidget(m_exportButton);

    m_resultView = MakeNamed<QTableView>(this, "searchAllResults");
    root->addWidget(m_resultView, 1);
    m_model = new SearchAllModel(this);
    m_resultView->setModel(m_model);

    const GridStyleRepository s = GridStyleRepository::standard();
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    GridViewConfig config;
    config.noDataText = tr("当前无搜索结果");
    config.contentEven = s.cxStyle4;
    config.contentOdd = s.cxStyle4;
    config.selection = s.cxStyle7;
    config.inactive = s.cxStyle7;
    // Contact, send time, direction and content, 150, 135, 50 and 420 pixels wide.
    config.columns = {
        GridViewColumn{tr("联系人"), leftMiddle, centred, 150, false, false, false, s.cxStyle8},
        GridViewColumn{tr("发送时间"), centred, centred, 135, false, false, false, std::nullopt},
        GridViewColumn{tr("方向"), centred, centred, 50, false, false, false, s.cxStyle8},
        GridViewColumn{tr("内容"), leftMiddle, leftMiddle, 420, false, false, false, s.cxStyle9},
    };
    // Coloured by who wrote it, as the message grid is.
    config.customDraw = [](const QModelIndex &cell, QColor &color) {
        // Contact and time cells keep their style's colour.
        if (cell.column() == SearchAllModel::Content || cell.column() == SearchAllModel::Direction)
            color = MessageDirectionColor(cell);
    };
    ConfigureGridView(m_resultView, config);

    connect(m_searchButton, &QPushButton::clicked, this, &SearchAllWindow::startSearch);
    // Enter in the keyword box goes through the button, so it starts a search exactly as a click
    // does.
    connect(m_keywordEdit, &QLineEdit::returnPressed, m_searchButton, &QPushButton::click);
    connect(m_stopButton, &QPushButton::clicked, this, &SearchAllWindow::stopSearch);
    // The model's flag is the inverse of the box: ticked means oldest first.
    connect(m_reverseBox, &QCheckBox::toggled, this, [this](bool reversed) { m_model->setNewestFirst(!reversed); });
    connect(m_sinceBox, &QCheckBox::toggled, m_sinceEdit, &QWidget::setEnabled);
    connect(m_untilBox, &QCheckBox::toggled, m_untilEdit, &QWidget::setEnabled);
    // activated fires on double click or Enter, depending on the platform.
    connect(m_resultView, &QAbstractItemView::activated, this, &SearchAllWindow::chooseHit);
    connect(m_exportButton, &QPushButton::clicked, this, &SearchAllWindow::exportResults);
}

void SearchAllWindow::startSearch()
{
    // Stopping first means at most one search feeds the model; the stopped one stays in m_running
    // until its thread ends.
    stopSearch();
    SearchAllRequest request;
    request.filter.direction = ChosenDirection(m_directionBox);
    request.filter.kind = ChosenKind(m_typeBox);
    request.filter.keyword = m_keywordEdit->text();
    // Pictures and voice messages never use a keyword: the box is emptied, as in the strip.
    if (request.filter.effectiveKeyword() != request.filter.keyword) {
        m_keywordEdit->clear();
        request.filter.keyword.clear();
    }
    // An unticked bound leaves since or until unset, so the range is open on that side.
    if (m_sinceBox->isChecked())
        request.filter.since = m_sinceEdit->date();
    if (m_untilBox->isChecked())
        request.filter.until = m_untilEdit->date();

    // Without a source function an empty source is used; it has no openStore, so the search ends
    // at one of the two messages below.
    SearchAllSource source = m_source ? m_source() : SearchAllSource();
    // The model is reset before the checks below, so a refused search still clears the previous
    // hits.
    m_model->reset(source.conversations);
    m_countSuffix.clear();
    // qMax keeps the maximum at least 1: with no conversations the bar is 0..1, not 0..0, which
    // QProgressBar would show as a busy indicator.
    m_progressBar->setRange(0, qMax(1, int(source.conversations.size())));
    m_progressBar->setValue(0);
    // On a refusal no thread starts and m_current stays null, so the stop button stays disabled.
    const QString refusal = SearchAllRefusal(request);
    if (!refusal.isEmpty()) {
        m_countLabel->setText(refusal);
        return;
    }
    if (!source.openStore) {
        m_countLabel->setText(tr("请先读取用户记录"));
        return;
    }

    // Each search gets a new id; the handlers below capture it and ignore any signal whose id no
    // longer equals m_searchId. For example, once search 3 is stopped m_searchId is 4, and a late
    // batch from search 3 is dropped.
    const quint64 id = ++m_searchId;
    // The thread has no parent: the thread-finished handler below or the destructor deletes it.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("searchAllThread"));
    auto *worker = new SearchAllWorker(std::move(source), request);
    // After the move, run and the worker's slots execute on the new thread, started by
    // QThread::started.
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &SearchAllWorker::run);
    // Direct: the thread ends when the search does, with or without an event loop here.
    connect(worker, &SearchAllWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    // Worker and window live on different threads, so this handler runs queued on the window's
    // thread. MarkReceived is applied before the model takes the batch's contents by move.
    connect(worker, &SearchAllWorker::batchFound, this, [this, id](const std::shared_ptr<SearchHits> &batch) {
        if (id != m_searchId || !batch)
            return;
        MarkReceived(batch.get());
        m_model->addBatch(std::move(*batch));
        showCount();
    });
    connect(worker, &SearchAllWorker::progressed, this, [this, id](int done, int total) {
        if (id != m_searchId)
            return;
        // The range is set again on each report, with the same qMax guard as in startSearch.
        m_progressBar->setRange(0, qMax(1, total));
        m_progressBar->setValue(done);
    });
    connect(worker, &SearchAllWorker::finished, this,
            [this, id](const SearchAllOutcome &outcome, const QString &failed) {
                // A stopped search's outcome is ignored, so it never overwrites the stopped suffix
                // or the current search's count.
                if (id == m_searchId)
                    searchFinished(outcome, failed);
            });
    // Runs on the window's thread once the search thread has stopped. It finds the pair, clears
    // m_current if it still points at this worker so no deleted worker is referenced, and deletes
    // the worker. The thread itself goes through deleteLater rather than being deleted inside the
    // handling of its own signal.
    connect(thread, &QThread::finished, this, [this, thread] {
        for (qsizetype i = 0; i < m_running.size(); ++i) {
            if (m_running.at(i).thread != thread)
                continue;
            if (m_running.at(i).worker == m_current)
                m_current = nullptr;
            delete m_running.at(i).worker;
            m_running.removeAt(i);
            thread->deleteLater();
            break;
        }
    });
    // Recorded before the thread starts, so the finished handler always finds the pair.
    m_running.append({thread, worker});
    m_current = worker;
    setSearching(true);
    showCount();
    // Started last, after every connection is made, so no signal is emitted before its handler
    // exists.
    thread->start();
}

// Only the shown search is cancelled. It keeps running until it next checks the flag, and stays in
// m_running until its thread ends.
void SearchAllWindow::stopSearch()
{
    // With no current search nothing changes, so no stopped suffix appears.
    if (!m_current)
        return;
    m_current->cancel();
    m_current = nullptr;
    // Whatever the stopped search still sends is not shown.
    ++m_searchId;
    m_countSuffix = tr("（已停止）");
    showCount();
    setSearching(false);
}

void SearchAllWindow::clearResults()
{
    // stopSearch may set the stopped suffix; the suffix and the label are cleared afterwards, so
    // none of it shows.
    stopSearch();
    m_model->reset({});
    m_countSuffix.clear();
    m_countLabel->clear();
    m_progressBar->setValue(0);
}

void SearchAllWindow::setSearching(bool searching)
{
    // Only the stop button follows the state; the search button stays enabled, and pressing it
    // stops and restarts.
    m_stopButton->setEnabled(searching);
}

void SearchAllWindow::showCount()
{
    // For example, 12 hits in 3 chats followed by the stopped suffix, or the skipped-chats suffix
    // from searchFinished.
    m_countLabel->setText(tr("共找到 %1 条记录，涉及 %2 个聊天").arg(m_model->hitCount()).arg(m_model->chatCount())
                          + m_countSuffix);
}

void SearchAllWindow::searchFinished(const SearchAllOutcome &outcome, const QString &failed)
{
    m_current = nullptr;
    setSearching(false);
    // A non-empty failed means the store could not be opened: the reason replaces the count.
    if (!failed.isEmpty()) {
        m_countSuffix.clear();
        m_countLabel->setText(tr("无法打开聊天记录：") + failed);
        return;
    }
    if (outcome.skipped > 0)
        m_countSuffix = tr("，%1 个聊天无法读取，已跳过").arg(outcome.skipped);
    showCount();
}

void SearchAllWindow::chooseHit(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The view row indexes the model directly; the hit's conversation gives the user name sent
    // with its localId.
    const SearchHit &hit = m_model->hitAt(index.row());
    emit hitChosen(m_model->conversationAt(index.row()).user, hit.localId);
}

void SearchAllWindow::exportResults()
{
    RunHandler(this, [this] {
        // The layout records where the direction and content columns fall among the exported
        // columns, through source.exportedColumn.
        ExportGridView(this, m_resultView, m_saveDialog, [](const ViewRowSource &source) {
            ExportLayout layout;
            layout.directionColumn = source.exportedColumn(SearchAllModel::Direction);
            layout.contentColumn = source.exportedColumn(SearchAllModel::Content);
            return layout;
        });
    });
}

void SearchAllWindow::closeEvent(QCloseEvent *event)
{
    // Only the shown search is cancelled here; with WA_DeleteOnClose, the destructor then cancels
    // and waits for every search still in m_running.
    stopSearch();
    QWidget::closeEvent(event);
}
