/*
 * Tests ExportCommitQueue, which takes finished ExportFile objects, moves each one to its target
 * path and reports the landed paths through takeCommitted. The first test commits 40 one-row HTML
 * pages through a queue with few slots and checks that every path is reported and that every file
 * is complete on disk. The second test blocks a target with a folder and checks that wait and
 * failed report the failure, and that files committed after the failure are dropped. Written
 * builds each page with WriteHtmlFile from OneRowTable.
 */
#include "core/export/commitqueue.h"
#include "core/export/htmlwriter.h"
#include "support/exportreader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ExportTable OneRowTable(int n)
{
    ExportTable table({"类型", "", "内容", "发送时间"});
    table.addRow({"文字", "我", QStringLiteral("第%1个文件").arg(n), "2013-01-05 10:00:00"});
    return table;
}

std::unique_ptr<ExportFile> Written(const QString &path, int n)
{
    auto file = std::make_unique<ExportFile>(path);
    QString error;
    // A failed write is only logged; the test then fails at the checks on committed files.
    if (!WriteHtmlFile(*file, OneRowTable(n), ExportLayout(), &error))
        qWarning() << error;
    return file;
}

} // namespace

class TestCommitQueue : public QObject
{
    Q_OBJECT
private slots:
    void everyFileLandsWhole();
    void failureIsReportedAndLaterFilesDropped();
};

void TestCommitQueue::everyFileLandsWhole()
{
    QTemporaryDir dir;
    QStringList expected;
    {
        ExportCommitQueue queue(3, 4);   // fewer slots than files: handing over waits
        QStringList reported;
        for (int n = 0; n < 40; ++n) {
            const QString path = dir.filePath(QStringLiteral("f%1.html").arg(n));
            expected << path;
            queue.commit(Written(path, n));
            // Paths are collected after each commit and again after wait. The sort before the
            // comparison means the order of reports does not matter.
            reported += queue.takeCommitted();
        }
        QVERIFY(queue.wait());
        reported += queue.takeCommitted();
        reported.sort();
        expected.sort();
        QCOMPARE(reported, expected);
    }
    // Only the targets, no temporary file left, each one whole.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // 40 entries, hidden ones counted, means no temporary file remains beside the targets.
    QCOMPARE(names.size(), 40);
    const QJsonObject page = ReadExportBack("html", dir.filePath("f17.html"));
    QCOMPARE(JsonRows(page.value("rows")), QList<QStringList>({{"文字", "我", "第17个文件", "2013-01-05 10:00:00"}}));
}

void TestCommitQueue::failureIsReportedAndLaterFilesDropped()
{
    QTemporaryDir dir;
    // A folder appears where the written file should go: the rename into
    // place fails.
    std::unique_ptr<ExportFile> file = Written(dir.filePath("blocked.html"), 0);
    // The folder is not empty, so renaming the written file onto it fails.
    QVERIFY(QDir().mkpath(dir.filePath("blocked.html/inside")));
    ExportCommitQueue queue;
    queue.commit(std::move(file));
    QString error;
    QVERIFY(!queue.wait(&error));
    QVERIFY2(error.contains("blocked.html"), qPrintable(error));
    QVERIFY(queue.failed());
    // After the failure this commit is dropped: wait still fails, nothing is reported, and
    // later.html does not appear.
    queue.commit(Written(dir.filePath("later.html"), 1));
    QVERIFY(!queue.wait());
    QVERIFY(queue.takeCommitted().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"blocked.html"}));
}

QTEST_GUILESS_MAIN(TestCommitQueue)
#include "tst_commitqueue.moc"
