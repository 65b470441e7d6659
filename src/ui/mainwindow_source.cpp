// Where the accounts come from: the export folder or iPhone backup the folder
// chooser opened, with an encrypted backup's password.
#include "ui/mainwindow.h"

#include "core/documentsfolder.h"
#include "core/source/accountsource.h"
#include "core/source/backupcrypto.h"
#include "ui/busywindow.h"
#include "ui/seams.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QLineEdit>

namespace {

// What the user is told when a backup or one of its files cannot be read; the
// technical detail follows on a line of its own.
QString SourceErrorText(const SourceError &error)
{
    QString text;
    switch (error.kind) {
    case SourceError::NoChatData:
        return QCoreApplication::translate("MainWindow", "该备份中没有微信聊天记录");
    case SourceError::NotAFolder:
        text = QCoreApplication::translate("MainWindow", "无法读取该文件夹");
        break;
    case SourceError::BadManifest:
        text = QCoreApplication::translate("MainWindow", "备份的文件清单已损坏，无法读取该备份");
        break;
    case SourceError::BadKeybag:
        text = QCoreApplication::translate("MainWindow", "备份的密钥数据已损坏，无法解密该备份");
        break;
    case SourceError::FileMissing:
    case SourceError::FileDamaged:
        text = QCoreApplication::translate("MainWindow", "备份中的数据文件缺失或已损坏");
        break;
    case SourceError::NoPrivateFolder:
        text = QCoreApplication::translate("MainWindow", "无法创建存放解密文件的临时文件夹");
        break;
    default:
        text = QCoreApplication::translate("MainWindow", "无法读取该备份");
        break;
    }
    return error.detail.isEmpty() ? text : text + u'\r' + error.detail;
}

} // namespace

bool MainWindow::openFolder(const QString &folder)
{
    SourceError error;
    std::unique_ptr<AccountSource> source = OpenAccountSource(folder, &error);
    if (!source) {
        ShowErrorBox(this, SourceErrorText(error));
        return false;
    }
    QString prompt = tr("该备份已加密，请输入备份密码：");
    while (source->isLocked()) {
        QByteArray password;
        const bool given = Passwords().askPassword(this, prompt, password);
        if (!given) {
            WipeBytes(password);
            return false;
        }
        if (unlockSource(*source, password, &error))
            break;
        if (error.kind != SourceError::WrongPassword) {
            ShowErrorBox(this, SourceErrorText(error));
            return false;
        }
        prompt = tr("密码错误，请重新输入备份密码：");
    }
    // The folder before goes with its decrypted copies.
    m_source.reset(source.release());
    m_folderEdit->setText(folder);
    const QStringList accounts = m_source->accounts();
    m_accountBox->clear();
    m_accountBox->addItems(accounts);
    m_accountBox->setCurrentIndex(accounts.isEmpty() ? -1 : 0);
    return true;
}

bool MainWindow::unlockSource(AccountSource &source, QByteArray &password, SourceError *error)
{
    // The key derivation takes seconds: it runs on a worker while the busy
    // window shows and the window's queue is served.
    BusyWindowGuard busy(this, g_busyWindow, tr("正在验证备份密码，请稍候..."));
    bool unlocked = false;
    try {
        runOnWorker([&] { unlocked = source.unlock(password, error); });
    } catch (...) {
        WipeBytes(password);
        throw;
    }
    WipeBytes(password);
    return unlocked;
}

bool MainWindow::readsBackup() const
{
    return m_source && m_source->isBackup() && m_source->folder() == m_folderEdit->text();
}

QString MainWindow::accountFile(const QString &relativePath)
{
    if (readsBackup()) {
        SourceError error;
        return m_source->localFile(m_readAccount, relativePath, &error);
    }
    const QString path = m_accountDir + relativePath;
    return FileExists(path) ? path : QString();
}

QString MainWindow::workingCopyFolder()
{
    // Copies of a backup's pictures are its data too: they stay in the
    // private folder and go with it; without one they are not made at all.
    if (readsBackup()) {
        SourceError error;
        return m_source->workingCopyFolder(&error);
    }
    return TempDir();
}
