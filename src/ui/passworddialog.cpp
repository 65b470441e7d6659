/*
 * Builds the modal prompt for a backup's password and hands out what was typed. The constructor
 * lays out the message, a masked line edit, and OK and Cancel, which are wired to accept and
 * reject. takePassword reads the field as UTF-8 and blanks it. The destructor clears the field
 * again for the case where the password was never taken.
 */
#include "ui/passworddialog.h"

#include "core/source/backupcrypto.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(const QString &text, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(tr("备份密码"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("passwordText"));
    m_text->setWordWrap(true);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("passwordEdit"));
    m_field->setEchoMode(QLineEdit::Password);
    // Nothing of the password goes to the clipboard, nor into the undo history.
    m_field->setContextMenuPolicy(Qt::NoContextMenu);
    m_field->setMinimumWidth(260);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("passwordButtons"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    layout->addWidget(m_text);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fixed at its laid-out size, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

PasswordDialog::~PasswordDialog()
{
    m_field->clear();
}

QByteArray PasswordDialog::takePassword()
{
    QString text = m_field->text();
    QByteArray bytes = text.toUtf8();
    // Overwrite the field's own text before it is let go.
    m_field->setText(QString(text.size(), u' '));
    m_field->clear();
    // Zeroes this local copy too; the returned UTF-8 bytes are a separate buffer and are left for
    // the caller.
    text.fill(u'\0');
    return bytes;
}
