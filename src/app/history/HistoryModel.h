#pragma once

#include "history/HistoryReader.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrope {

// The history as a table, newest first, read a page at a time as the view scrolls: a store of
// 100,000 rows costs one page to open. GUI thread only; a page is read in well under a
// millisecond, so reading on this thread holds nothing up.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TimeColumn, DirectionColumn, PeerColumn, NameColumn, SizeColumn, ResultColumn };
    static constexpr int kColumns = 6;
    static constexpr std::size_t kPageRows = 200;

    // Reads nothing yet: reload() does.
    explicit HistoryModel(std::string path, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Empties the table and reads its first page afresh, of the rows the filter admits (the
    // reader's filter: name, path, peer or reason holding the text).
    void reload();
    // Sets the filter and reloads.
    void setFilter(const QString& text);
    QString filter() const { return QString::fromStdString(filter_); }

    // Reads the rows the store took since this model last read and puts each where it belongs
    // in the order, which for a transfer that began before the newest row shown is not the top.
    // A store deleted since, and perhaps made again, is read afresh.
    void fetchNew();
    // Reads pages until every row that started at or after from is held; returns how many
    // there are. They are the first rows.
    int fetchSince(HistoryEntry::Time from);

    // Null for an index out of range.
    const HistoryEntry* entry(int row) const;
    // What the last read failed of, in English; empty when it went well.
    const QString& readError() const { return readError_; }

    // Texts of a row as the window shows them.
    static QString resultText(HistoryEntry::Result result);
    static QString directionText(HistoryEntry::Direction direction);
    static QString peerText(const HistoryEntry& entry);
    static QString sizeText(const HistoryEntry& entry);
    // Where the bytes are and why the transfer did not end complete, a line each.
    static QString detailText(const HistoryEntry& entry);

signals:
    void readErrorChanged();

private:
    std::vector<HistoryRow> read(HistoryPageRequest request);
    void noteRead(const std::vector<HistoryRow>& rows);

    std::string path_;
    std::string filter_;
    std::vector<HistoryRow> rows_;
    bool atEnd_ = false;
    // The row of the highest id read (id 0: none yet). A store deleted and made again starts
    // its ids afresh, so the row must still be there for the ids after it to mean new rows.
    HistoryRow newest_;
    QString readError_;
};

} // namespace vantrope
