#pragma once

#include <QThread>
#include <functional>

// A short-lived download thread that hands its result to the window thread.
//
// A worker is created on the window thread, started with start(), and deletes
// itself when its body has ended; nothing waits for it. It keeps no pointer to
// a window that it would use itself: what it hands over runs on the window
// thread, where the window's liveness can be checked safely.
//
// When the application quits, ShutdownOnlineWorkers() ends every transfer,
// releases every worker waiting for a hand-over (without running it) and gives
// the threads a moment to finish, so that a stalled server neither keeps the
// program alive nor leaves a thread running while the application is torn down.
class OnlineWorker : public QThread
{
    Q_OBJECT
public:
    ~OnlineWorker() override;

    // Starts the thread, or deletes the worker when the program is shutting down.
    void start();

protected:
    OnlineWorker();

    // Runs work on the window thread and waits for it to return (the worker's
    // synchronous call); gives work's result. False when it did not run
    // because the program is shutting down, or when it threw (the error of a
    // worker's hand-over is never shown).
    bool handOver(std::function<bool()> work);
};

// Ends transfers and hand-overs and waits a short, bounded time for the
// workers; later workers do nothing. Connected to the application's quitting
// and its destruction, so callers rarely need it. Call on the window thread.
void ShutdownOnlineWorkers();
// Workers that exist (running, or finished and not yet deleted).
int OnlineWorkerCount();
