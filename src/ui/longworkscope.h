#pragma once

#include "ui/mainwindow.h"

// Marks a stretch of long work of the main window: windows that would open
// by themselves meanwhile (the help at start, the update notice) wait until
// the last such stretch has ended.
class LongWorkScope
{
public:
    explicit LongWorkScope(MainWindow *window) : m_window(window) { m_window->beginLongWork(); }
    ~LongWorkScope() { m_window->endLongWork(); }
    LongWorkScope(const LongWorkScope &) = delete;
    LongWorkScope &operator=(const LongWorkScope &) = delete;

private:
    MainWindow *m_window;
};
