#pragma once

class QCoreApplication;
class QTranslator;

// Qt's own texts (message-box buttons, the file and folder dialogs, Qt's own
// error texts) in the interface's language, Chinese, whatever the system's
// locale: Qt's translation "qtbase_zh_CN" from the folder Qt keeps its
// translations in. Returns the installed translator, owned by the
// application, or nullptr when the translation is not installed; the program
// then runs with Qt's English texts.
QTranslator *InstallQtTranslations(QCoreApplication &app);
