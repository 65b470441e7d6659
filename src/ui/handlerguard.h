#pragma once

#include "core/apperror.h"
#include "ui/seams.h"

#include <exception>

class QWidget;

// Runs one event handler; an error it does not catch ends the handler and is
// shown in the application's standard error box, and the program goes on.
template<typename F>
void RunHandler(QWidget *owner, F &&body)
{
    try {
        body();
    } catch (const AppError &e) {
        ShowApplicationError(owner, e.text());
    } catch (const std::exception &e) {
        ShowApplicationError(owner, QString::fromUtf8(e.what()));
    }
}
