#include "ui/qttranslations.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

// Qt's own parts of the window speak the interface's language.
class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void messageBoxButtons();
};

void TestQtTranslations::messageBoxButtons()
{
    const auto buttonText = [](QMessageBox::StandardButton which) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("用户码已经复制！"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        return box.button(which)->text();
    };
    // Without the translation Qt's English shows.
    QCOMPARE(buttonText(QMessageBox::Ok), QStringLiteral("OK"));

    QTranslator *translator = InstallQtTranslations(*QCoreApplication::instance());
    QVERIFY2(translator, "qtbase_zh_CN.qm is missing from Qt's translations folder");
    QVERIFY(!translator->isEmpty());
    QCOMPARE(buttonText(QMessageBox::Ok), QStringLiteral("确定"));
    QCOMPARE(buttonText(QMessageBox::Cancel), QStringLiteral("取消"));

    QCoreApplication::removeTranslator(translator);
    delete translator;
    QCOMPARE(buttonText(QMessageBox::Ok), QStringLiteral("OK"));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
