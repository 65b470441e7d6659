// The help and about windows as the main window opens them.
#include "ui/mainwindow.h"

#include "ui/handlerguard.h"
#include "ui/longworkscope.h"
#include "ui/shakesound.h"
#include "ui/helpwindow.h"
#include "ui/aboutwindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// Seven passes of four moves of 6 pixels: up, left, down, right. Each step is
// placed from the starting point, so the window ends exactly where it stood.
void ShakeWindow(QWidget *window)
{
    const QPoint start = window->pos();
    const QPoint steps[] = {QPoint(0, -6), QPoint(-6, -6), QPoint(-6, 0), QPoint(0, 0)};
    for (int pass = 0; pass < 7; ++pass) {
        for (const QPoint &step : steps) {
            window->move(start + step);
            QThread::msleep(20);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
}

} // namespace

void MainWindow::showHelpAtStart()
{
    m_helpTimer->stop();
    // Not over a read still going: it opens once the read has ended.
    whenNoLongWork([this] { RunHandler(this, [this] { OpenHelpWindow(this); }); });
}

void MainWindow::showHelp()
{
    RunHandler(this, [this] { OpenHelpWindow(this); });
}

void MainWindow::showAbout()
{
    // Never over long work, and no long work in the middle of the shake: the
    // queue served while the window shakes takes no input, and windows due
    // meanwhile open after it.
    whenNoLongWork([this] {
        RunHandler(this, [this] {
            {
                const LongWorkScope shaking(this);
                // A maximised or minimised window cannot be moved: back to normal first.
                showNormal();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                PlayShakeSound();
                ShakeWindow(this);
            }
            OpenAboutWindow(this);
        });
    });
}
