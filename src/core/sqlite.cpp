#include "core/sqlite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <sqlite3.h>

namespace {

// Engine texts may carry bytes that are not UTF-8 (file names, stored texts in
// messages); fromUtf8 replaces those instead of failing.
QString engineText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString notOpenText()
{
    return QCoreApplication::translate("StoreError", "数据文件没有打开");
}

// The address that opens a file read-only and unchanged on disk. Only an
// address carries the immutable flag; '?', '#' and '%' in the path must not be
// read as parts of it, so every byte but the plain ones is escaped.
QByteArray unchangedFileAddress(const QString &path)
{
    return "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/")
           + "?mode=ro&immutable=1";
}

} // namespace

QString QuotedIdentifier(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// ---------------------------------------------------------------- connection

void ConfigureSqliteEngine()
{
    // Its memory statistics, which nothing here reads, would take one lock
    // around every allocation of every connection: connections reading on
    // two threads at once would queue on it.
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

SqlConnection::SqlConnection(QObject *parent) : QObject(parent) {}

SqlConnection::~SqlConnection()
{
    close();
}

bool SqlConnection::open(const QString &path, OpenMode mode)
{
    close();
    m_error.clear();
    sqlite3 *db = nullptr;
    // Addresses are understood so that attached files can be opened read-only
    // and immutable; the store itself goes by its absolute path, which never
    // starts with "file:" and so is never read as an address.
    QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // Only the thread that opened a connection ever uses it, so the engine's
    // per-connection lock, taken on every column read of every row, buys
    // nothing and costs a fifth of a large conversation's load.
    const int flags = (mode == ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX
                      | SQLITE_OPEN_URI;
    if (mode == ReadOnlyImmutable) {
        // Only an address carries the immutable flag; '?', '#' and '%' in the
        // path must not be read as parts of it.
        name = unchangedFileAddress(path);
    }
    ConfigureSqliteEngine();
    int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK)
        rc = harden(db, this);
    // A store that another program holds locked for a moment is waited for,
    // not reported as an error at once.
    if (rc == SQLITE_OK)
        rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (rc == SQLITE_OK) {
        // The engine reads the file lazily: touch the schema now so that a file
        // that is not a database, or cannot be read, fails here.
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(db, "select count(*) from sqlite_master", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            rc = rc == SQLITE_ROW ? SQLITE_OK : rc;
        }
        if (rc != SQLITE_OK)
            m_error = engineText(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    } else if (db) {
        m_error = engineText(sqlite3_errmsg(db));
    }
    if (rc != SQLITE_OK) {
        if (m_error.isEmpty() || m_error == QLatin1String("not an error"))
            m_error = engineText(sqlite3_errstr(rc));
        m_attachable.clear();
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    m_path = path;
    // Numbers every opening in the process, so that no result read before a
    // close is ever taken for one of a later opening of the same file.
    // Workers open connections of their own while the window's opens.
    static std::atomic<quint64> openings{0};
    m_opening = ++openings;
    return true;
}

void SqlConnection::takeOver(SqlConnection &other)
{
    if (&other == this)
        return;
    close();
    m_db = std::exchange(other.m_db, nullptr);
    m_path = other.m_path;
    m_error = other.m_error;
    m_opening = other.m_opening;
    m_attachable = std::exchange(other.m_attachable, {});
    // The authorizer reads the files it may attach from the object that holds
    // the connection.
    if (m_db)
        sqlite3_set_authorizer(m_db, &SqlConnection::authorize, this);
}

int SqlConnection::harden(sqlite3 *db, SqlConnection *self)
{
    const auto config = [db](int option, int value) {
        int now = -1;
        const int rc = sqlite3_db_config(db, option, value, &now);
        // An engine that ignores a setting must not pass for a hardened one.
        return rc == SQLITE_OK && now == value ? SQLITE_OK : SQLITE_ERROR;
    };
    int rc = config(SQLITE_DBCONFIG_DEFENSIVE, 1);
    if (rc == SQLITE_OK)
        rc = config(SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    if (rc == SQLITE_OK)
        rc = config(SQLITE_DBCONFIG_ENABLE_TRIGGER, 0);
    if (rc == SQLITE_OK)
        rc = config(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_set_authorizer(db, &SqlConnection::authorize, self);
    return rc;
}

namespace {

// Pragmas that only read, though they take an argument (a table, an index,
// a row limit), and the connection's own settings the program makes; every
// other pragma with a value could change a file.
bool pragmaMayTakeValue(const QByteArray &name)
{
    static const char *const names[] = {
        "table_info", "table_xinfo", "index_list", "index_info", "index_xinfo", "foreign_key_list",
        "integrity_check", "quick_check", "temp_store", "busy_timeout", "cache_size", "query_only",
    };
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

// Pragmas that act on the file although they take no value.
bool pragmaActsWithoutValue(const QByteArray &name)
{
    return name == "optimize" || name == "wal_checkpoint" || name == "incremental_vacuum";
}

} // namespace

int SqlConnection::authorize(void *self, int action, const char *first, const char *second, const char *, const char *)
{
    const auto *connection = static_cast<const SqlConnection *>(self);
    switch (action) {
    case SQLITE_ATTACH:
        // VACUUM asks for this too, for the empty name or its INTO file.
        return first && connection->m_attachable.contains(QByteArray(first)) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA: {
        const QByteArray name = QByteArray(first ? first : "").toLower();
        if (second)
            return pragmaMayTakeValue(name) ? SQLITE_OK : SQLITE_DENY;
        return pragmaActsWithoutValue(name) ? SQLITE_DENY : SQLITE_OK;
    }
    default:
        return SQLITE_OK;
    }
}

void SqlConnection::allowAttach(const QString &fileName)
{
    const QByteArray bytes = fileName.toUtf8();
    if (!m_attachable.contains(bytes))
        m_attachable.append(bytes);
}

void SqlConnection::attachReadOnly(const QString &path, const QString &schema)
{
    // The address a read-only immutable open uses; escaped, it is plain ASCII.
    const QString address = QString::fromLatin1(unchangedFileAddress(path));
    allowAttach(address);
    QString literal = address;
    literal.replace(u'\'', QStringLiteral("''"));
    exec(QStringLiteral("ATTACH '%1' AS %2").arg(literal, QuotedIdentifier(schema)));
}

void SqlConnection::close()
{
    if (!m_db)
        return;
    emit aboutToClose();
    // close_v2 defers the release while a statement is still alive somewhere,
    // so a statement outliving the connection can never touch freed memory.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_attachable.clear();
}

AppError SqlConnection::engineFailure(sqlite3 *db)
{
    return AppError(engineText(sqlite3_errmsg(db)), sqlite3_errcode(db), sqlite3_extended_errcode(db));
}

bool SqlConnection::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

QString SqlConnection::engineError() const
{
    return m_db ? engineText(sqlite3_errmsg(m_db)) : notOpenText();
}

void SqlConnection::exec(const QString &sql)
{
    if (!m_db)
        throw AppError(notOpenText());
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, &tail);
    if (rc == SQLITE_OK && tail && QByteArray(tail).trimmed().size() > 0) {
        sqlite3_finalize(st);
        throw AppError(QCoreApplication::translate("StoreError", "一次只能执行一条SQL语句"));
    }
    if (rc == SQLITE_OK && st) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        const AppError error = engineFailure(m_db);
        sqlite3_finalize(st);
        throw error;
    }
    sqlite3_finalize(st);
}

SqlConnection::StoreState SqlConnection::storeState() const
{
    StoreState state;
    if (!m_db)
        return state;
    // data_version moves when another connection commits; this connection's
    // own writes show in its change count, its schema changes in schema_version.
    const auto pragma = [this](const char *sql, qint64 *value) {
        sqlite3_stmt *st = nullptr;
        bool ok = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK && st
                  && sqlite3_step(st) == SQLITE_ROW;
        if (ok)
            *value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return ok;
    };
    if (!pragma("PRAGMA data_version", &state.dataVersion) || !pragma("PRAGMA schema_version", &state.schemaVersion))
        return StoreState();
    state.ownChanges = sqlite3_total_changes(m_db);
    state.opening = m_opening;
    return state;
}

bool SqlConnection::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

// ---------------------------------------------------------------- read transaction

SqlReadTransaction::SqlReadTransaction(SqlConnection &db) : m_db(db), m_own(!db.inTransaction())
{
    if (m_own)
        m_db.exec(QStringLiteral("BEGIN"));
}

SqlReadTransaction::~SqlReadTransaction()
{
    if (!m_own || !m_db.inTransaction())
        return;
    try {
        m_db.exec(QStringLiteral("ROLLBACK"));
    } catch (const AppError &) {
    }
}

void SqlReadTransaction::commit()
{
    if (m_own && m_db.inTransaction())
        m_db.exec(QStringLiteral("COMMIT"));
}

// ---------------------------------------------------------------- statement

SqlStatement::SqlStatement(const SqlConnection &connection, const QString &sql) : m_db(connection.handle())
{
    if (!m_db)
        throw AppError(notOpenText());
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        const AppError error = SqlConnection::engineFailure(m_db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw error;
    }
    if (!m_stmt)
        throw AppError(QCoreApplication::translate("StoreError", "SQL语句为空"));
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

SqlStatement::SqlStatement(SqlStatement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    other.m_stmt = nullptr;
}

SqlStatement &SqlStatement::operator=(SqlStatement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

void SqlStatement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw SqlConnection::engineFailure(m_db);
}

void SqlStatement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
}

void SqlStatement::bindInt64(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
}

void SqlStatement::bindText(int index, const QString &value)
{
    const QByteArray b = value.toUtf8();
    check(sqlite3_bind_text(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT));
}

void SqlStatement::bind(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        bindInt64(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        check(sqlite3_bind_double(m_stmt, index, value.toDouble()));
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        check(sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT));
        break;
    }
    default:
        bindText(index, value.toString());
    }
}

void SqlStatement::bindColumnOf(int index, const SqlStatement &source, int column)
{
    check(sqlite3_bind_value(m_stmt, index, sqlite3_column_value(source.m_stmt, column)));
}

void SqlStatement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement must be reset before the connection's message is reliable.
    const AppError error = SqlConnection::engineFailure(m_db);
    sqlite3_reset(m_stmt);
    throw error;
}

void SqlStatement::reset()
{
    sqlite3_reset(m_stmt);
}

int SqlStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString SqlStatement::columnName(int column) const
{
    return engineText(sqlite3_column_name(m_stmt, column));
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 SqlStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString SqlStatement::columnText(int column) const
{
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QVariant SqlStatement::columnValue(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(columnText(column));
    case SQLITE_BLOB: {
        const char *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------- query

SqlQuery::SqlQuery(SqlConnection *connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    if (connection)
        connect(connection, &SqlConnection::aboutToClose, this, &SqlQuery::close);
}

void SqlQuery::setSql(const QString &sql)
{
    m_sql = sql;
    m_params.clear();
    m_keyedSpec = KeyedRowsSpec();
}

void SqlQuery::clearRows()
{
    m_open = false;
    m_readFrom = SqlConnection::StoreState();
    m_rowCount = 0;
    m_current = -1;
    m_fieldNames.clear();
    m_windows.reset();
    // Give the memory back: a conversation may have held hundreds of thousands of rows.
    std::vector<std::unique_ptr<Cell[]>>().swap(m_cellBlocks);
    std::vector<Chunk>().swap(m_chunks);
    m_cellCount = 0;
    m_heldBytes = 0;
}

void SqlQuery::appendCell(const Cell &c)
{
    constexpr size_t blockSize = size_t(1) << CellBlockBits;
    if ((m_cellCount & (blockSize - 1)) == 0)
        m_cellBlocks.emplace_back(new Cell[blockSize]);
    m_cellBlocks.back()[m_cellCount & (blockSize - 1)] = c;
    ++m_cellCount;
}

// Copies bytes into the arena; returns (chunk << 32) | offset inside the chunk.
quint64 SqlQuery::storeBytes(const char *data, int size)
{
    const size_t n = size_t(size);
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < n) {
        // Chunks grow from 64 KiB to 4 MiB; a text larger than that gets its own.
        const size_t last = m_chunks.empty() ? 0 : m_chunks.back().size;
        const size_t want = std::max(n, std::clamp<size_t>(last * 2, size_t(64) << 10, size_t(4) << 20));
        Chunk chunk;
        chunk.data.reset(new char[want]);
        chunk.size = want;
        m_chunks.push_back(std::move(chunk));
    }
    Chunk &chunk = m_chunks.back();
    std::memcpy(chunk.data.get() + chunk.used, data, n);
    const quint64 ref = (quint64(m_chunks.size() - 1) << 32) | quint64(chunk.used);
    chunk.used += n;
    m_heldBytes += n;
    return ref;
}

void SqlQuery::close()
{
    if (!m_open && m_cellCount == 0 && m_fieldNames.isEmpty() && !m_windows)
        return;
    emit aboutToChange();
    clearRows();
    emit changed();
}

void SqlQuery::load(SqlStatement &st)
{
    sqlite3_stmt *s = st.handle();
    const int columns = st.columnCount();
    std::vector<char> wanted(size_t(columns), 1);
    for (int c = 0; c < columns; ++c) {
        m_fieldNames << st.columnName(c);
        if (!m_loadedFields.isEmpty())
            wanted[size_t(c)] = m_loadedFields.contains(m_fieldNames.last(), Qt::CaseInsensitive);
    }
    int rows = 0;
    while ((m_fetchLimit <= 0 || rows < m_fetchLimit) && (m_byteLimit == 0 || m_heldBytes <= m_byteLimit)
           && st.step()) {
        for (int c = 0; c < columns; ++c) {
            Cell cell{};
            const int type = wanted[size_t(c)] ? sqlite3_column_type(s, c) : SQLITE_NULL;
            switch (type) {
            case SQLITE_INTEGER:
                cell.kind = Integer;
                cell.v.i = sqlite3_column_int64(s, c);
                break;
            case SQLITE_FLOAT:
                cell.kind = Real;
                cell.v.d = sqlite3_column_double(s, c);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const bool isText = type == SQLITE_TEXT;
                const void *data = isText ? static_cast<const void *>(sqlite3_column_text(s, c))
                                          : sqlite3_column_blob(s, c);
                const int bytes = sqlite3_column_bytes(s, c);
                cell.kind = isText ? Text : Blob;
                cell.size = quint32(bytes);
                cell.v.offset = bytes > 0 ? storeBytes(static_cast<const char *>(data), bytes) : 0;
                break;
            }
            default:
                cell.kind = Null;
            }
            appendCell(cell);
        }
        ++rows;
    }
    m_rowCount = rows;
}

void SqlQuery::openFrom(SqlStatement &st, int maxRows)
{
    emit aboutToChange();
    clearRows();
    const int limit = m_fetchLimit;
    m_fetchLimit = std::max(maxRows, 1);
    try {
        // The statement may have begun before: the rows are never taken as current.
        load(st);
    } catch (...) {
        m_fetchLimit = limit;
        clearRows();
        emit changed();
        throw;
    }
    m_fetchLimit = limit;
    m_open = true;
    m_current = m_rowCount > 0 ? 0 : -1;
    emit changed();
    emit currentRowChanged(m_current);
}

void SqlQuery::setReadInOrder(bool on)
{
    if (!m_windows)
        return;
    if (on)
        m_windows->beginInOrder(m_sql, m_params, m_loadedFields);
    else
        m_windows->endInOrder();
}

SqlInOrderReading::SqlInOrderReading(SqlQuery *query) : m_query(query)
{
    if (m_query)
        m_query->setReadInOrder(true);
}

SqlInOrderReading::~SqlInOrderReading()
{
    if (m_query)
        m_query->setReadInOrder(false);
}

namespace {
// What a result read whole instead of by key may hold in texts and blobs.
constexpr quint64 kReadWholeBytes = quint64(16) << 20;
} // namespace

void SqlQuery::open()
{
    emit aboutToChange();
    clearRows();
    try {
        if (!m_connection || !m_connection->isOpen())
            throw AppError(notOpenText());
        if (m_sql.trimmed().isEmpty())
            throw AppError(QCoreApplication::translate("StoreError", "SQL语句为空"));
        m_readFrom = m_connection->storeState();
        if (m_keyedSpec.isValid() && m_readWholeUpTo > 0) {
            SqlStatement st(*m_connection, m_sql);
            st.bindAll(m_params);
            const int limit = m_fetchLimit;
            m_fetchLimit = m_readWholeUpTo + 1;
            m_byteLimit = kReadWholeBytes;
            try {
                load(st);
            } catch (...) {
                m_fetchLimit = limit;
                m_byteLimit = 0;
                throw;
            }
            m_fetchLimit = limit;
            m_byteLimit = 0;
            if (m_rowCount > m_readWholeUpTo || m_heldBytes > kReadWholeBytes) {
                // Too long to hold: by key below.
                const SqlConnection::StoreState readFrom = m_readFrom;
                clearRows();
                m_readFrom = readFrom;
            }
        }
        if (m_keyedSpec.isValid() && m_rowCount == 0 && m_fieldNames.isEmpty()) {
            try {
                m_windows = std::make_unique<KeyedWindows>(*m_connection, m_keyedSpec);
                followKeyPass();
                m_fieldNames = m_windows->fieldNames();
                m_rowCount = m_windows->rowCount();
            } catch (const AppError &) {
                // Read whole below; its own failure is the one reported.
                m_windows.reset();
                m_fieldNames.clear();
                m_rowCount = 0;
            }
        }
        if (!m_windows && m_fieldNames.isEmpty()) {
            SqlStatement st(*m_connection, m_sql);
            st.bindAll(m_params);
            load(st);
        }
    } catch (...) {
        clearRows();
        emit changed();
        throw;
    }
    m_open = true;
    m_current = m_rowCount > 0 ? 0 : -1;
    emit changed();
    emit currentRowChanged(m_current);
}

void SqlQuery::followKeyPass()
{
    if (m_windows)
        m_windows->setOnKeysRead([this] { emit rowsSettled(); });
}

void SqlQuery::execute()
{
    close();
    if (!m_connection || !m_connection->isOpen())
        throw AppError(notOpenText());
    SqlStatement st(*m_connection, m_sql);
    st.bindAll(m_params);
    while (st.step()) {
    }
}

bool SqlQuery::isCurrent() const
{
    return m_open && m_connection && m_connection->isOpen() && m_readFrom == m_connection->storeState();
}

void SqlQuery::swapResult(SqlQuery &other)
{
    if (&other == this)
        return;
    emit aboutToChange();
    emit other.aboutToChange();
    std::swap(m_sql, other.m_sql);
    std::swap(m_params, other.m_params);
    std::swap(m_open, other.m_open);
    std::swap(m_readFrom, other.m_readFrom);
    std::swap(m_rowCount, other.m_rowCount);
    std::swap(m_current, other.m_current);
    std::swap(m_fieldNames, other.m_fieldNames);
    std::swap(m_cellBlocks, other.m_cellBlocks);
    std::swap(m_cellCount, other.m_cellCount);
    std::swap(m_chunks, other.m_chunks);
    std::swap(m_keyedSpec, other.m_keyedSpec);
    std::swap(m_windows, other.m_windows);
    followKeyPass();
    other.followKeyPass();
    emit changed();
    emit currentRowChanged(m_current);
    emit other.changed();
    emit other.currentRowChanged(other.m_current);
}

int SqlQuery::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fieldNames.size(); ++i)
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const SqlQuery::Cell *SqlQuery::cell(int row, int field) const
{
    const int columns = int(m_fieldNames.size());
    if (row < 0 || row >= m_rowCount || field < 0 || field >= columns)
        return nullptr;
    const size_t index = size_t(row) * size_t(columns) + size_t(field);
    return &m_cellBlocks[index >> CellBlockBits][index & ((size_t(1) << CellBlockBits) - 1)];
}

const SqlQuery *SqlQuery::holder(int &row) const
{
    if (!m_windows)
        return this;
    return m_windows->rowsFor(row);
}

const char *SqlQuery::bytesAt(const Cell &c) const
{
    if (c.size == 0)
        return "";
    return m_chunks[size_t(c.v.offset >> 32)].data.get() + (c.v.offset & 0xffffffffu);
}

QByteArray SqlQuery::bytesOf(const Cell &c) const
{
    return QByteArray::fromRawData(bytesAt(c), qsizetype(c.size));
}

bool SqlQuery::isNull(int row, int field) const
{
    if (m_windows) {
        const SqlQuery *q = holder(row);
        return !q || q->isNull(row, field);
    }
    const Cell *c = cell(row, field);
    return !c || c->kind == Null;
}

QVariant SqlQuery::value(int row, int field) const
{
    if (m_windows) {
        const SqlQuery *q = holder(row);
        return q ? q->value(row, field) : QVariant();
    }
    const Cell *c = cell(row, field);
    if (!c)
        return QVariant();
    switch (c->kind) {
    case Integer:
        return QVariant(qint64(c->v.i));
    case Real:
        return QVariant(c->v.d);
    case Text:
        return QVariant(QString::fromUtf8(bytesAt(*c), qsizetype(c->size)));
    case Blob:
        return QVariant(QByteArray(bytesAt(*c), qsizetype(c->size)));
    default:
        return QVariant();
    }
}

QString SqlQuery::text(int row, int field) const
{
    if (m_windows) {
        const SqlQuery *q = holder(row);
        return q ? q->text(row, field) : QString();
    }
    const Cell *c = cell(row, field);
    if (!c)
        return QString();
    switch (c->kind) {
    case Integer:
        return QString::number(c->v.i);
    case Real:
        return QString::number(c->v.d, 'g', 15);
    case Text:
    case Blob:
        return QString::fromUtf8(bytesAt(*c), qsizetype(c->size));
    default:
        return QString();
    }
}

qint64 SqlQuery::toInt64(int row, int field, bool *ok) const
{
    if (m_windows) {
        const SqlQuery *q = holder(row);
        if (q)
            return q->toInt64(row, field, ok);
        if (ok)
            *ok = false;
        return 0;
    }
    bool good = false;
    qint64 result = 0;
    if (const Cell *c = cell(row, field)) {
        switch (c->kind) {
        case Integer:
            good = true;
            result = c->v.i;
            break;
        case Real:
            // Only a number inside the 64-bit range has an integer value
            // (converting any other is undefined).
            good = c->v.d >= -9223372036854775808.0 && c->v.d < 9223372036854775808.0;
            result = good ? qint64(c->v.d) : 0;
            break;
        case Text:
            result = bytesOf(*c).trimmed().toLongLong(&good);
            break;
        default:
            break;
        }
    }
    if (ok)
        *ok = good;
    return good ? result : 0;
}

bool SqlQuery::sameValue(int rowA, int rowB, int field) const
{
    if (m_windows) {
        // Neighbours as the key pass saw them, without reading a row.
        if (rowB == rowA + 1 || rowA == rowB + 1) {
            const int same = m_windows->sameAsPrevious(std::max(rowA, rowB), field);
            if (same >= 0)
                return same == 1;
        }
        if (rowA < 0 || rowB < 0 || rowA >= m_rowCount || rowB >= m_rowCount || field < 0 || field >= fieldCount())
            return false;
        // Two rows anywhere: compared as texts, each read from its window.
        const bool nullA = isNull(rowA, field), nullB = isNull(rowB, field);
        const QString a = text(rowA, field), b = text(rowB, field);
        if (nullA || nullB || a.isEmpty() || b.isEmpty())
            return (nullA || a.isEmpty()) && (nullB || b.isEmpty());
        return a == b;
    }
    const Cell *a = cell(rowA, field);
    const Cell *b = cell(rowB, field);
    if (!a || !b)
        return false;
    const auto emptyish = [](const Cell *c) { return c->kind == Null || ((c->kind == Text) && c->size == 0); };
    if (emptyish(a) || emptyish(b))
        return emptyish(a) && emptyish(b);
    if (a->kind != b->kind)
        return text(rowA, field) == text(rowB, field);
    switch (a->kind) {
    case Integer:
        return a->v.i == b->v.i;
    case Real:
        return a->v.d == b->v.d;
    default:
        return a->size == b->size
               && std::memcmp(bytesAt(*a), bytesAt(*b), a->size) == 0;
    }
}

bool SqlQuery::neighboursKnownAround(int row, int *first, int *end) const
{
    if (m_windows)
        return m_windows->keysAround(row, first, end);
    if (row < 0 || row >= m_rowCount)
        return false;
    *first = 0;
    *end = m_rowCount;
    return true;
}

int SqlQuery::findFirst(int field, qint64 value, std::optional<qint64> holderId) const
{
    if (field < 0 || field >= fieldCount())
        return -1;
    if (m_windows) {
        const int found = m_windows->findFirst(field, value, holderId);
        if (found != -2)
            return found;
        for (int row = 0; row < m_rowCount; ++row) {
            bool ok = false;
            if (!isNull(row, field) && toInt64(row, field, &ok) == value && ok)
                return row;
        }
        return -1;
    }
    for (int row = 0; row < m_rowCount; ++row) {
        const Cell *c = cell(row, field);
        if (c->kind == Integer) {
            if (c->v.i == value)
                return row;
        } else if (c->kind != Null) {
            bool ok = false;
            if (toInt64(row, field, &ok) == value && ok)
                return row;
        }
    }
    return -1;
}

void SqlQuery::setCurrentRow(int row)
{
    if (row < -1 || row >= m_rowCount)
        row = m_rowCount > 0 ? qBound(0, row, m_rowCount - 1) : -1;
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(m_current);
}

void SqlQuery::next()
{
    if (m_current >= 0 && m_current < m_rowCount) {
        ++m_current;
        if (m_current < m_rowCount)
            emit currentRowChanged(m_current);
    }
}

QVariant SqlQuery::fieldByName(const QString &name) const
{
    return value(m_current, fieldIndex(name));
}

QString SqlQuery::textByName(const QString &name) const
{
    return text(m_current, fieldIndex(name));
}
