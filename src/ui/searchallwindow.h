#pragma once

#include "ui/gridexport.h"
#include "ui/searchallworker.h"

#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
class SearchAllModel;

// "搜索全部聊天": searches every conversation of the account that was read, on
// a worker thread, and lists the hits newest first as they are found. Choosing
// a hit asks the main window to show it in its conversation. Not modal; it
// goes away when closed, ending a running search.
class SearchAllWindow : public QWidget
{
    Q_OBJECT
public:
    // source: asked at every search for the store and the conversations.
    SearchAllWindow(QWidget *parent, std::function<SearchAllSource()> source);
    ~SearchAllWindow() override;

    SearchAllModel *model() const { return m_model; }
    bool isSearching() const { return !m_running.isEmpty() && m_current != nullptr; }
    // Searches still winding down after a cancel, and the current one.
    int runningSearches() const { return int(m_running.size()); }

public slots:
    void startSearch();
    void stopSearch();
    // The account's store was read anew: what was found belongs to the old one.
    void clearResults();

signals:
    // A hit was chosen (double click, or Enter in the results).
    void hitChosen(const QString &userName, qint64 localId);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Running
    {
        QThread *thread;
        SearchAllWorker *worker;
    };
    void buildLayout();
    void showCount();
    void searchFinished(const SearchAllOutcome &outcome, const QString &failed);
    void chooseHit(const QModelIndex &index);
    void exportResults();
    void setSearching(bool searching);

    std::function<SearchAllSource()> m_source;
    QList<Running> m_running;
    SearchAllWorker *m_current = nullptr;
    quint64 m_searchId = 0;
    QString m_countSuffix;
    SaveDialogSettings m_saveDialog;

    QLineEdit *m_keywordEdit = nullptr;
    QComboBox *m_directionBox = nullptr;
    QComboBox *m_typeBox = nullptr;
    QCheckBox *m_sinceBox = nullptr;
    QDateEdit *m_sinceEdit = nullptr;
    QCheckBox *m_untilBox = nullptr;
    QDateEdit *m_untilEdit = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QCheckBox *m_reverseBox = nullptr;
    QLabel *m_countLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_exportButton = nullptr;
    QTableView *m_resultView = nullptr;
    SearchAllModel *m_model = nullptr;
};
