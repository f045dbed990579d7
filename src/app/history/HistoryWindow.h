#pragma once

#include "history/HistoryEntry.h"

#include <QDialog>

#include <functional>
#include <string>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QShowEvent;
class QTableView;
class QTimer;

namespace vantrope {

class HistoryModel;
class TransferService;

// The 履歴 window: the transfers of the history, newest first, narrowed by a filter, with the
// file of a complete row a double click away and its folder a button away. Rows the transfers
// record while it is open appear as they are written.
class HistoryWindow : public QDialog
{
    Q_OBJECT

public:
    // Opens a file or a folder; tests take it instead of the file manager.
    using Opener = std::function<void(const std::string& path)>;

    HistoryWindow(TransferService& transfers, std::string path, QWidget* parent = nullptr);

    // Shows the window in front; with from set, the rows that started at or after it are
    // selected and scrolled to, the filter cleared so that none is hidden.
    void showRows(HistoryEntry::Time from = {});

    HistoryModel* model() const { return model_; }
    void setOpener(Opener opener);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The constructor's steps: the parts, then how they sit and talk to each other.
    void makeFilter();
    void makeTable();
    void makeLabels();
    QDialogButtonBox* makeButtons();
    void layOut(QDialogButtonBox* buttons);
    void connectParts(QDialogButtonBox* buttons);

    void applyFilter();
    void selectionChanged();
    void openRow(const QModelIndex& index);
    void openFolderOfSelected();
    void updateStatus();
    // Opens path when it is still there; tells the user when it is not.
    void openExisting(const std::string& path, const std::string& shownPath);
    int selectedRow() const;

    TransferService& transfers_;
    HistoryModel* model_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QTimer* filterTimer_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* openFolderButton_ = nullptr;
    Opener open_;
};

} // namespace vantrope
