#pragma once

// Acts on modal windows from the event loop, so that a test never blocks in a
// window's exec(). Header-only: only widget tests include it.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalWatcher : public QObject
{
public:
    // Runs action once on the first visible modal window that inherits
    // className (any modal window when it is null).
    explicit ModalWatcher(std::function<void(QWidget *)> action, const char *className = nullptr)
        : m_action(std::move(action)), m_className(className)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
        m_timer.start();
    }

    bool done() const { return m_done; }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || (m_className && !w->inherits(m_className)))
            return;
        // Stop first: the action may open nested event loops of its own.
        m_timer.stop();
        m_action(w);
        m_done = true;
    }

    std::function<void(QWidget *)> m_action;
    const char *m_className;
    QTimer m_timer;
    bool m_done = false;
};

// Closes every modal window but the one it keeps, so that a test of "one window
// at most" fails instead of hanging when a second window opens.
class SecondWindowCloser : public QObject
{
public:
    SecondWindowCloser()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (w && w != m_kept)
                w->close();
        });
    }
    // Starts guarding: from now on only `kept` may be the modal window.
    void keep(QWidget *kept)
    {
        m_kept = kept;
        m_timer.start();
    }

private:
    QPointer<QWidget> m_kept;
    QTimer m_timer;
};
