/*
 * Builds the window around a HistoryModel and keeps its table, detail line, button and status in
 * step with it. Typing in the filter runs through a short timer to applyFilter(), which reloads
 * the model; a change of selection goes through selectedRow() to the detail text and the folder
 * button. A hidden window ignores newly written rows, and showEvent() reads everything again.
 * showRows() relies on that when it opens the window to select recent transfers.
 */
#include "app/history/HistoryWindow.h"

#include "app/engine/TransferService.h"
#include "app/history/HistoryModel.h"
#include "app/window/ErrorDisplay.h"
#include "platform/ExecutablePath.h"
#include "platform/FolderOpener.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <utility>

namespace vantrope {

namespace {

// Typing settles before the store is searched: a rare text may read the whole history.
constexpr int kFilterDelayMs = 200;

using Result = HistoryEntry::Result;

} // namespace

HistoryWindow::HistoryWindow(TransferService& transfers, std::string path, QWidget* parent)
    // A dialog to the window system: transient for the main window, no taskbar button of its
    // own, with the frame buttons of an ordinary window.
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      transfers_(transfers), open_(openFolder)
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(tr("履歴"));
    // The program lives in the tray; closing this window must never end it.
    setAttribute(Qt::WA_QuitOnClose, false);

    // The order matters: the table needs the model, the labels take their height from the table's
    // font, and connectParts() needs the selection model that setModel() creates.
    model_ = new HistoryModel(std::move(path), this);
    makeFilter();
    makeTable();
    makeLabels();
    QDialogButtonBox* buttons = makeButtons();
    layOut(buttons);
    connectParts(buttons);
}

void HistoryWindow::makeFilter()
{
    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName(QStringLiteral("historyFilterEdit"));
    filterEdit_->setPlaceholderText(tr("絞り込み (名前、パス、相手、理由)"));
    filterEdit_->setClearButtonEnabled(true);
    filterTimer_ = new QTimer(this);
    filterTimer_->setSingleShot(true);
    filterTimer_->setInterval(kFilterDelayMs);
}

void HistoryWindow::makeTable()
{
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("historyTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // Fixed widths from the font: measuring the contents would read every row fetched.
    const QFontMetrics metrics = table_->fontMetrics();
    const int pad = 2 * metrics.averageCharWidth();
    table_->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->resizeSection(HistoryModel::TimeColumn,
                          metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + pad);
    header->resizeSection(HistoryModel::DirectionColumn,
                          metrics.horizontalAdvance(QStringLiteral("↑↓")) + 2 * pad);
    header->resizeSection(HistoryModel::PeerColumn,
                          metrics.horizontalAdvance(QStringLiteral("192.168.100.100:50000")) + pad);
    header->resizeSection(HistoryModel::SizeColumn,
                          metrics.horizontalAdvance(QStringLiteral("999.99 MiB / 999.99 MiB")) +
                              pad);
    header->resizeSection(HistoryModel::ResultColumn,
                          metrics.horizontalAdvance(tr("未完了")) + 2 * pad);
    header->setSectionResizeMode(HistoryModel::NameColumn, QHeaderView::Stretch);
}

void HistoryWindow::makeLabels()
{
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("historyDetail"));
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // By default a label guesses the format; plain text keeps a file name with tags in it from
    // being shown as rich text.
    detail_->setTextFormat(Qt::PlainText);
    // Two lines always: the table does not jump as the selection moves.
    detail_->setMinimumHeight(2 * table_->fontMetrics().lineSpacing() + 4);
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("historyStatus"));
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
}

QDialogButtonBox* HistoryWindow::makeButtons()
{
    openFolderButton_ = new QPushButton(tr("フォルダを開く"), this);
    openFolderButton_->setObjectName(QStringLiteral("openFolderButton"));
    // Enter in a dialog presses an auto-default button. With that off here and on the close
    // button, Enter in the filter field applies the filter without pressing either.
    openFolderButton_->setAutoDefault(false);
    openFolderButton_->setEnabled(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("閉じる"));
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    return buttons;
}

void HistoryWindow::layOut(QDialogButtonBox* buttons)
{
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(openFolderButton_);
    bottom->addWidget(status_, 1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filterEdit_);
    layout->addWidget(table_, 1);
    layout->addWidget(detail_);
    layout->addLayout(bottom);
    resize(800, 440);
}

void HistoryWindow::connectParts(QDialogButtonBox* buttons)
{
    // A change restarts the timer: three letters typed 100 ms apart give one search, 200 ms after
    // the last.
    connect(filterEdit_, &QLineEdit::textChanged, filterTimer_, qOverload<>(&QTimer::start));
    connect(filterEdit_, &QLineEdit::returnPressed, this, &HistoryWindow::applyFilter);
    connect(filterTimer_, &QTimer::timeout, this, &HistoryWindow::applyFilter);
    // selectedRow() looks at both the selection and the current row, so a change of either
    // refreshes the detail line.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryWindow::selectionChanged);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &HistoryWindow::selectionChanged);
    // A reset clears the selection without a selectionChanged signal; without this the detail of a
    // row that is gone would stay.
    connect(model_, &QAbstractItemModel::modelReset, this, &HistoryWindow::selectionChanged);
    // A double click, Enter, or a single click where the desktop opens with one.
    connect(table_, &QTableView::activated, this, &HistoryWindow::openRow);
    connect(openFolderButton_, &QPushButton::clicked, this, &HistoryWindow::openFolderOfSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &HistoryWindow::close);
    connect(model_, &HistoryModel::readErrorChanged, this, &HistoryWindow::updateStatus);
    connect(&transfers_, &TransferService::historyEnabledChanged, this,
            &HistoryWindow::updateStatus);
    // Only while shown: a hidden window reads everything afresh when it opens.
    connect(&transfers_, &TransferService::historyWritten, this, [this] {
        if (isVisible())
            model_->fetchNew();
    });
}

// An empty opener brings openFolder back, so open_ can be called without a check.
void HistoryWindow::setOpener(Opener opener)
{
    open_ = opener ? std::move(opener) : Opener(openFolder);
}

void HistoryWindow::showEvent(QShowEvent* event)
{
    // What was written while the window was closed, with the filter as it stands.
    if (!event->spontaneous()) {
        // A spontaneous event comes from the window system, as when the window is restored from
        // minimised, and gets no fresh read. setFilter() is called rather than applyFilter(),
        // which would skip the reload when the text is the same as last time.
        filterTimer_->stop();
        model_->setFilter(filterEdit_->text());
        // Needed here because a read error that has not changed sends no signal, and neither does
        // a setting that was off from the start.
        updateStatus();
    }
    QDialog::showEvent(event);
}

void HistoryWindow::showRows(HistoryEntry::Time from)
{
    // Taken before show(), which runs showEvent() on a hidden window and reloads there. A
    // minimised window counts as visible.
    const bool wasShown = isVisible();
    const bool selecting = from != HistoryEntry::Time{};
    if (selecting) {
        // The rows may still wait in the writer's batch.
        transfers_.flushHistory();
        // If there was text, this starts the filter timer through textChanged; showEvent() or
        // applyFilter() below stops it and applies the empty filter at once.
        filterEdit_->clear();
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (!selecting)
        return;
    if (wasShown) {
        // A window already shown had no reload from showEvent(). applyFilter() reloads only if the
        // filter was not empty before, so fetchNew() is what brings in the flushed rows otherwise.
        applyFilter();
        model_->fetchNew();
    }
    const int rows = model_->fetchSince(from);
    table_->clearSelection();
    if (rows == 0)
        return;
    const QItemSelection selection(model_->index(0, 0),
                                   model_->index(rows - 1, HistoryModel::kColumns - 1));
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current cell and leaves the selection alone; selectedRow() then picks row
    // 0, so the detail line shows the newest of the rows.
    table_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
    table_->scrollTo(model_->index(0, 0), QAbstractItemView::PositionAtTop);
}

void HistoryWindow::applyFilter()
{
    filterTimer_->stop();
    // Enter may come after the timer has applied the same text; a second reload would lose the
    // selection and the scroll position for nothing.
    if (model_->filter() != filterEdit_->text())
        model_->setFilter(filterEdit_->text());
}

// Among several selected rows the current one wins. The current row can also be one just
// deselected with Ctrl, and then the first of selectedRows() stands in. -1 means none, and entry()
// gives null for it.
int HistoryWindow::selectedRow() const
{
    const QModelIndex current = table_->selectionModel()->currentIndex();
    if (current.isValid() && table_->selectionModel()->isRowSelected(current.row()))
        return current.row();
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void HistoryWindow::selectionChanged()
{
    const HistoryEntry* entry = model_->entry(selectedRow());
    detail_->setText(entry ? HistoryModel::detailText(*entry) : QString());
    openFolderButton_->setEnabled(entry && !entry->storedPath.empty());
}

void HistoryWindow::openRow(const QModelIndex& index)
{
    const HistoryEntry* entry = model_->entry(index.row());
    // Only a complete row has a whole file to open; the others show why in the detail line.
    if (!entry || entry->result != Result::Complete || entry->storedPath.empty())
        return;
    openExisting(entry->storedPath, entry->storedPath);
}

void HistoryWindow::openFolderOfSelected()
{
    const HistoryEntry* entry = model_->entry(selectedRow());
    if (!entry || entry->storedPath.empty())
        return;
    // For /home/a/x.txt this is /home/a; the file itself may be gone as long as its folder is
    // there.
    const std::string folder = std::filesystem::path(entry->storedPath).parent_path().string();
    openExisting(folder, folder);
}

void HistoryWindow::openExisting(const std::string& path, const std::string& shownPath)
{
    // With an error code exists() does not throw; a path that cannot be checked gives false and
    // counts as gone.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        showMessageBox(QMessageBox::Warning, QString::fromStdString(applicationTitle()),
                       tr("%1 はもうありません").arg(QString::fromStdString(shownPath)));
        return;
    }
    open_(path);
}

void HistoryWindow::updateStatus()
{
    // Built anew on each call, so a line goes once its cause has, and both can stand together.
    QStringList lines;
    if (!model_->readError().isEmpty())
        lines << tr("履歴を読めません: %1").arg(model_->readError());
    if (!transfers_.historyEnabled())
        lines << tr("履歴の記録はオフです (設定ファイルの History=0)");
    status_->setText(lines.join(u'\n'));
}

} // namespace vantrope
