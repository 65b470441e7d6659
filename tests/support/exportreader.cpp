/*
 * Runs a Python helper script on an exported file and turns what it prints into a QJsonObject for
 * tests. PythonWithXlrd looks once for an interpreter that can import xlrd. ReadExportBack starts
 * the script through that interpreter with the kind and the path. JsonRows flattens a returned
 * array of arrays into rows of strings. A failure to run or to parse comes back as an object whose
 * only entry is "error".
 */
#include "support/exportreader.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

QString ScriptPath()
{
    // The source tree named in the environment wins; otherwise the script is looked for beside
    // this source file, whose compile-time path __FILE__ gives.
    const QString source = qEnvironmentVariable("TALVORO_SOURCE_DIR");
    if (!source.isEmpty())
        return source + QStringLiteral("/tests/support/read_export.py");
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/read_export.py");
}

} // namespace

QString PythonWithXlrd()
{
    // The lambda runs only on the first call, so the probe (up to a minute per candidate) is paid
    // once. An empty result is kept too, so a missing xlrd is not probed again.
    static const QString found = [] {
        // Debian's interpreter first: python3-xlrd installs for it, and a
        // python3 earlier on PATH (a virtual environment) may lack it.
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
            // A timeout, a crash or a non-zero exit (the import failed) moves on to the next
            // candidate.
            if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

QJsonObject ReadExportBack(const QString &kind, const QString &path)
{
    const QString python = PythonWithXlrd();
    if (python.isEmpty())
        return {{QStringLiteral("error"), QStringLiteral("no python3 with xlrd")}};
    QProcess p;
    p.start(python, {ScriptPath(), kind, path});
    // The script's stderr goes into the error text, so a failing test shows what the reader
    // printed.
    if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {{QStringLiteral("error"),
                 QStringLiteral("reader failed: ") + QString::fromUtf8(p.readAllStandardError())}};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &err);
    if (!doc.isObject())
        return {{QStringLiteral("error"), QStringLiteral("reader output: ") + err.errorString()}};
    return doc.object();
}

QList<QStringList> JsonRows(const QJsonValue &rows)
{
    QList<QStringList> out;
    // A value that is not an array yields no rows, and a cell that is not a string becomes an
    // empty string.
    for (const QJsonValue &row : rows.toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        out << cells;
    }
    return out;
}
