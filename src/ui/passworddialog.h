#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;

// The small modal dialog that asks for an encrypted backup's password: a
// message, a masked field, OK and Cancel.
class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordDialog(const QString &text, QWidget *parent = nullptr);
    ~PasswordDialog() override;

    // The typed password as UTF-8; the field is emptied as it is taken, and
    // the caller wipes the bytes after use.
    QByteArray takePassword();

private:
    QLabel *m_text = nullptr;
    QLineEdit *m_field = nullptr;
};
