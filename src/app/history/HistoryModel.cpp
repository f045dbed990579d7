/*
 * Feeds a Qt view with stored transfers page by page and turns their fields into text, tooltips
 * and colours. fetchMore() appends older pages behind a cursor taken from the last row held, while
 * fetchNew() slots in rows written since. Both go through read(), which leaves an error text in
 * readError_ instead of throwing. rows_ stays sorted newest first, and newest_ keeps the highest
 * id read so that fetchNew() knows where to go on.
 */
#include "app/history/HistoryModel.h"

#include "app/history/HistoryReasons.h"
#include "app/texts/MessageTexts.h"
#include "history/SqliteDatabase.h"
#include "transfer/PrintableText.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <exception>
#include <utility>

namespace vantrope {

namespace {

using Direction = HistoryEntry::Direction;
using Result = HistoryEntry::Result;

// Newest first: by start time, then by id, as the reader orders them.
bool newerThan(const HistoryRow& a, const HistoryRow& b)
{
    // For equal start times the id decides: 8 stands above 7. fetchMore()'s cursor holds the same
    // pair.
    if (a.entry.startedAt != b.entry.startedAt)
        return a.entry.startedAt > b.entry.startedAt;
    return a.id > b.id;
}

QString shown(const std::string& text)
{
    return QString::fromStdString(printableName(text));
}

QString bytesText(std::int64_t bytes)
{
    return dataSizeText(bytes);
}

} // namespace

HistoryModel::HistoryModel(std::string path, QObject* parent)
    : QAbstractTableModel(parent), path_(std::move(path))
{}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    const HistoryEntry* row = entry(index.row());
    if (!row || index.column() < 0 || index.column() >= kColumns)
        return {};
    const auto column = static_cast<Column>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case TimeColumn:
            return QDateTime::fromMSecsSinceEpoch(toEpochMilliseconds(row->startedAt))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case DirectionColumn:
            return row->direction == Direction::Sent ? QStringLiteral("↑") : QStringLiteral("↓");
        case PeerColumn:
            return peerText(*row);
        case NameColumn:
            return shown(row->name);
        case SizeColumn:
            return sizeText(*row);
        case ResultColumn:
            return resultText(row->result);
        }
        return {};
    case Qt::ToolTipRole:
        if (column == DirectionColumn)
            return directionText(row->direction);
        return detailText(*row);
    case Qt::TextAlignmentRole:
        if (column == DirectionColumn)
            return QVariant(Qt::AlignCenter);
        if (column == SizeColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        // What did not arrive stands out; a cancel was the user's own doing.
        if (column != ResultColumn || row->result == Result::Complete)
            return {};
        if (row->result == Result::Cancelled)
            return QBrush(QColor(110, 110, 110));
        return QBrush(QColor(180, 0, 0));
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return tr("日時");
    case DirectionColumn:
        return tr("↑↓");
    case PeerColumn:
        return tr("相手");
    case NameColumn:
        return tr("名前");
    case SizeColumn:
        return tr("サイズ");
    case ResultColumn:
        return tr("結果");
    default:
        return {};
    }
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !atEnd_;
}

// Reads the page after the oldest row held. The place is marked by a cursor, not a row count, so
// rows that fetchNew() put in meanwhile neither shift the page nor repeat a row.
void HistoryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    HistoryPageRequest request{.filter = filter_, .limit = kPageRows};
    if (!rows_.empty())
        request.olderThan = HistoryCursor{rows_.back().entry.startedAt, rows_.back().id};
    std::vector<HistoryRow> page = read(request);
    // A read that failed is no end: the next scroll tries again.
    if (!readError_.isEmpty())
        return;
    // A short page is the last one. A store of exactly 200 rows fills the first page, so it takes
    // a second, empty read to set this.
    atEnd_ = page.size() < kPageRows;
    // Has to come before the move below, which leaves the rows of page without their contents.
    noteRead(page);
    if (page.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    std::move(page.begin(), page.end(), std::back_inserter(rows_));
    endInsertRows();
}

void HistoryModel::reload()
{
    // The reset ends with the table empty, and the first page then goes in as an ordinary insert:
    // fetchMore() makes its own begin and end calls, which must not nest in the reset.
    beginResetModel();
    rows_.clear();
    atEnd_ = false;
    newest_ = {};
    endResetModel();
    fetchMore({});
}

void HistoryModel::setFilter(const QString& text)
{
    filter_ = text.toStdString();
    reload();
}

// The read starts one id below newest_, so that row itself should come back as proof that the
// store is the same one. With newest_ at id 57, afterId is 56, and 57 returns along with any later
// rows.
void HistoryModel::fetchNew()
{
    // An empty table has no place to keep: its first page holds what came.
    if (rows_.empty()) {
        reload();
        return;
    }
    // From the newest row read on, which passed the filter as well.
    std::vector<HistoryRow> rows = read({.afterId = newest_.id - 1, .filter = filter_, .limit = 0});
    if (!readError_.isEmpty())
        return;
    const auto newest = std::find_if(rows.begin(), rows.end(),
                                     [&](const HistoryRow& row) { return row.id == newest_.id; });
    // Gone, or another row under its id: the rows held are of a store that is no more.
    if (newest == rows.end() || !(newest->entry == newest_.entry)) {
        reload();
        return;
    }
    // The row was only the proof; left in, it would enter the table twice.
    rows.erase(newest);
    // Counts the rows skipped below as well, so the next call starts after them and leaves them to
    // their page.
    noteRead(rows);
    for (const HistoryRow& row : rows) {
        const auto at = std::find_if(rows_.begin(), rows_.end(),
                                     [&](const HistoryRow& held) { return newerThan(row, held); });
        // Older than every row held while more are to come: its page brings it.
        if (at == rows_.end() && !atEnd_)
            continue;
        // Held start times 30, 20 and 10 and a new row of 25 give position 1. Rows may land far
        // apart, so they get a begin and end pair one by one.
        const int position = static_cast<int>(at - rows_.begin());
        beginInsertRows({}, position, position);
        rows_.insert(at, row);
        endInsertRows();
    }
}

int HistoryModel::fetchSince(HistoryEntry::Time from)
{
    // The store keeps whole milliseconds; a transfer's own start time has more.
    auto isSince = [since = std::chrono::floor<std::chrono::milliseconds>(from)](
                       const HistoryRow& row) { return row.entry.startedAt >= since; };
    // The last row held is the oldest, so once it started before from, no later page can hold a
    // match. The size check ends the loop when a read fails, as atEnd_ stays false then.
    while (canFetchMore({}) && (rows_.empty() || isSince(rows_.back()))) {
        const std::size_t before = rows_.size();
        fetchMore({});
        if (rows_.size() == before)
            break;
    }
    return static_cast<int>(std::find_if_not(rows_.begin(), rows_.end(), isSince) - rows_.begin());
}

// The pointer goes into rows_, so it holds only until the next fetch or reload; use it at once and
// do not keep it.
const HistoryEntry* HistoryModel::entry(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return nullptr;
    return &rows_[static_cast<std::size_t>(row)].entry;
}

// A failed read gives an empty vector, just like a page with no rows, so callers look at
// readError_ to tell them apart. A failure repeated with the same text sends no second signal.
std::vector<HistoryRow> HistoryModel::read(HistoryPageRequest request)
{
    QString error;
    std::vector<HistoryRow> rows;
    try {
        // Opened for each read: a store that did not exist at the last one may now.
        rows = HistoryReader(path_).page(request);
    } catch (const std::exception& e) {
        error = QString::fromStdString(path_ + ": " + e.what());
    }
    if (error != readError_) {
        readError_ = error;
        emit readErrorChanged();
    }
    return rows;
}

// The highest id is not always the top row: a long transfer stored last may have started before
// others.
void HistoryModel::noteRead(const std::vector<HistoryRow>& rows)
{
    for (const HistoryRow& row : rows)
        if (row.id > newest_.id)
            newest_ = row;
}

QString HistoryModel::resultText(HistoryEntry::Result result)
{
    switch (result) {
    case Result::Complete:
        return tr("完了");
    case Result::Incomplete:
        return tr("未完了");
    case Result::Refused:
        return tr("拒否");
    case Result::Discarded:
        return tr("破棄");
    case Result::Failed:
        return tr("失敗");
    case Result::Cancelled:
        return tr("中止");
    }
    return {};
}

QString HistoryModel::directionText(HistoryEntry::Direction direction)
{
    return direction == Direction::Sent ? tr("送信") : tr("受信");
}

QString HistoryModel::peerText(const HistoryEntry& entry)
{
    const QString address = shown(entry.peerAddress);
    // A received file's port is the sender's passing one; a sent file's is where it went.
    if (entry.direction == Direction::Received || entry.peerPort == 0)
        return address;
    // An IPv6 address has colons itself, so brackets set the port apart: ::1 with port 5000 gives
    // [::1]:5000.
    const QString host = address.contains(u':') ? QStringLiteral("[%1]").arg(address) : address;
    return QStringLiteral("%1:%2").arg(host).arg(entry.peerPort);
}

QString HistoryModel::sizeText(const HistoryEntry& entry)
{
    // One size is enough when nothing is missing or the expected size is unknown. A failed row
    // with 300 of 1000 bytes moved gets both.
    if (entry.result == Result::Complete || !entry.bytesExpected ||
        *entry.bytesExpected == entry.bytesMoved)
        return bytesText(entry.bytesMoved);
    return QStringLiteral("%1 / %2").arg(bytesText(entry.bytesMoved),
                                         bytesText(*entry.bytesExpected));
}

// Parts that are empty add no line, so the text runs from nothing to three lines: path, reason and
// hash.
QString HistoryModel::detailText(const HistoryEntry& entry)
{
    QStringList lines;
    if (!entry.storedPath.empty()) {
        const QString path = shown(entry.storedPath);
        lines << (entry.result == Result::Incomplete ? tr("途中までの内容: %1").arg(path) : path);
    }
    if (const QString text = historyReasonText(entry); !text.isEmpty()) {
        // A reason is worded to follow a colon in other messages; here it stands on its own line.
        QString reason = shown(text.toStdString());
        reason[0] = reason[0].toUpper();
        lines << reason;
    }
    if (!entry.sha256.empty())
        lines << QStringLiteral("SHA-256: %1").arg(QString::fromStdString(entry.sha256));
    return lines.join(u'\n');
}

} // namespace vantrope
