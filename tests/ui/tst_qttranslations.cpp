/*
 * Checks that installing Qt's own translations for an interface language changes the captions of a
 * standard message box's buttons, and that removing the translator brings back Qt's built-in
 * English. The data function pairs each language with whether a translator is expected and the OK
 * and Cancel captions it should give. The test function builds a new box for each lookup, so each
 * caption is read under whatever translators the application holds at that moment.
 */
#include "ui/qttranslations.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

// Registers InterfaceLanguage as a metatype so it can be a column type for QTest::addColumn and
// QFETCH.
Q_DECLARE_METATYPE(InterfaceLanguage)

// Qt's own parts of the window speak the interface's language.
class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void messageBoxButtons_data();
    void messageBoxButtons();
};

void TestQtTranslations::messageBoxButtons_data()
{
    QTest::addColumn<InterfaceLanguage>("language");
    QTest::addColumn<bool>("installs");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("Chinese") << InterfaceLanguage::Chinese << true << QStringLiteral("确定") << QStringLiteral("取消");
    // Qt speaks English by itself: nothing to install.
    QTest::newRow("English") << InterfaceLanguage::English << false << QStringLiteral("OK") << QStringLiteral("Cancel");
}

void TestQtTranslations::messageBoxButtons()
{
    QFETCH(InterfaceLanguage, language);
    QFETCH(bool, installs);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    // A new box is built on every call, so its captions come from the translators installed at
    // that call and not from an earlier state.
    const auto buttonText = [](QMessageBox::StandardButton which) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("用户码已经复制！"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        return box.button(which)->text();
    };
    // Without the translation Qt's English shows.
    QCOMPARE(buttonText(QMessageBox::Ok), QStringLiteral("OK"));

    QTranslator *translator = InstallQtTranslations(*QCoreApplication::instance(), language);
    if (installs) {
        QVERIFY2(translator, "qtbase_zh_CN.qm is missing from Qt's translations folder");
        QVERIFY(!translator->isEmpty());
    } else {
        QVERIFY(!translator);
    }
    QCOMPARE(buttonText(QMessageBox::Ok), ok);
    QCOMPARE(buttonText(QMessageBox::Cancel), cancel);

    // The translator is removed from the application before it is deleted; for English it is null,
    // and deleting null does nothing.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QCOMPARE(buttonText(QMessageBox::Ok), QStringLiteral("OK"));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
