#pragma once

#include "core/interfacelanguage.h"

class QCoreApplication;
class QTranslator;

// Qt's own texts (message-box buttons, the file and folder dialogs, Qt's own
// error texts) in the interface's language. Qt speaks English by itself; for
// Chinese this installs Qt's translation "qtbase_zh_CN" from the folder Qt
// keeps its translations in. Returns the installed translator, owned by the
// application, or nullptr when there is none to install (English) or it is
// not installed on the system; Qt's English texts show then.
QTranslator *InstallQtTranslations(QCoreApplication &app, InterfaceLanguage language);
