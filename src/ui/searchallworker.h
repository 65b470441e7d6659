#pragma once

#include "core/searchall.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class SqlConnection;

// Opens the account's store on a connection of the worker's own, read-only,
// set up as the window's store is, and names the tables it reads (every file of
// a split store); false with the reason otherwise. Called on the worker's thread.
using StoreOpener = std::function<bool(SqlConnection &db, QSet<QString> *tables, QString *error)>;

// What a search over every conversation needs from the window that read the
// account: how to open its store, and the conversations in the contact list.
struct SearchAllSource
{
    StoreOpener openStore;
    QList<SearchedConversation> conversations;
};

// Runs one search over every conversation on a thread of its own, with its own
// connection, and hands the hits over in batches by queued signals.
class SearchAllWorker : public QObject
{
    Q_OBJECT
public:
    SearchAllWorker(SearchAllSource source, SearchAllRequest request);
    ~SearchAllWorker() override;

    // Ends the search soon: between two tables, or within a long one. Safe
    // from any thread.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // Tests hold a search at a known point with this: run on the worker's
    // thread before each conversation table is read, with its index.
    static void setTableGate(std::function<void(int conversation)> gate);

public slots:
    void run();

signals:
    void batchFound(std::shared_ptr<SearchHits> batch);
    void progressed(int done, int total);
    // Always the last signal: failed is empty when the store could be opened.
    void finished(SearchAllOutcome outcome, QString failed);

private:
    SearchAllSource m_source;
    SearchAllRequest m_request;
    std::atomic<bool> m_cancelled{false};
};

Q_DECLARE_METATYPE(std::shared_ptr<SearchHits>)
Q_DECLARE_METATYPE(SearchAllOutcome)
