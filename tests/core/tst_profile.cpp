/*
 * Data-driven Qt tests of three text helpers: TextBetween, ProfileFromExtText and TrimBlanks.
 * TextBetween takes the text between the first opening marker and the first closing marker after
 * it. ProfileFromExtText splits extension text into a signature and a region line. Each _data
 * function fills rows that the matching slot reads back with QFETCH and compares against the
 * helper's result.
 */
#include "core/conversation.h"
#include "core/profile.h"

#include <QtTest>

class TestProfile : public QObject
{
    Q_OBJECT
private slots:
    void textBetween_data();
    void textBetween();
    void profileTexts_data();
    void profileTexts();
    void trimBlanks();
};

void TestProfile::textBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("element") << "x<sign>hello</sign>y" << "hello";
    QTest::newRow("empty text") << "" << "";
    QTest::newRow("no markers") << "hello" << "";
    QTest::newRow("no closing marker") << "<sign>hello" << "";
    QTest::newRow("adjacent markers") << "<sign></sign>" << "";
    QTest::newRow("repeated element") << "<sign>a</sign><sign>b</sign>" << "a";
    // The closing marker is searched for only after the opening marker, so the leading "</sign>"
    // is passed over and "c" is found.
    QTest::newRow("closing before opening") << "</sign><sign>c</sign>" << "c";
    QTest::newRow("closing only") << "abcdefghi</sign>jk" << "";
    // Markers match only with the exact case, so "<Sign>" gives an empty result.
    QTest::newRow("capitalised markers") << "<Sign>hello</Sign>" << "";
    // The first closing marker after the opening one ends the text, so the inner "</b>" is kept
    // and the later "c</sign>" is ignored.
    QTest::newRow("first closing after opening") << "<sign>a</b></sign>c</sign>" << "a</b>";
    QTest::newRow("characters outside the BMP") << "<sign>𠀀😀</sign>" << "𠀀😀";
}

void TestProfile::textBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(TextBetween(text, "<sign>", "</sign>"), result);
}

void TestProfile::profileTexts_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("region");
    // The region is the fixed prefix followed by province and then city with no separator, so A
    // and B give the prefix plus "AB".
    QTest::newRow("all three") << "<sign>hello</sign><province>A</province><city>B</city>" << "hello" << "地区：AB";
    QTest::newRow("province only") << "<province>广东</province>" << "" << "地区：广东";
    QTest::newRow("city only") << "<city>深圳</city>" << "" << "地区：深圳";
    // With neither province nor city present, the region is still the prefix alone and is never
    // empty.
    QTest::newRow("none") << "<msg/>" << "" << "地区：";
    QTest::newRow("empty") << "" << "" << "地区：";
}

void TestProfile::profileTexts()
{
    QFETCH(QString, ext);
    QFETCH(QString, signature);
    QFETCH(QString, region);
    const ProfileTexts t = ProfileFromExtText(ext);
    QCOMPARE(t.signature, signature);
    QCOMPARE(t.region, region);
}

void TestProfile::trimBlanks()
{
    // Leading tab, carriage return and line feed and the trailing control character 0x01 are all
    // removed, while the text between them stays.
    QCOMPARE(TrimBlanks(QString(" \t\r\n 你好 \x01")), QString("你好"));
    QCOMPARE(TrimBlanks(QString("  a b  ")), QString("a b"));
    QCOMPARE(TrimBlanks(QString(" \t ")), QString());
    QCOMPARE(TrimBlanks(QString("\u3000x\u3000")), QString("\u3000x\u3000"));   // only blanks and controls go
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
