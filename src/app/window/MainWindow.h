#pragma once

#include <QMainWindow>
#include <QPointer>

#include <string>
#include <vector>

class QAction;
class QCloseEvent;
class QContextMenuEvent;
class QDragEnterEvent;
class QDropEvent;
class QMenu;

namespace vantrope {

class BevelPanel;
class SettingsModel;

// The program's one main window: its menus, the panel and a drop target for files. It says
// what the user asked for and leaves the doing to its owner. Hidden at start; closing it ends
// the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The settings name the destination that the panel's tooltip tells of.
    explicit MainWindow(const SettingsModel& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where a drop's progress is shown.
    BevelPanel* panel() const { return panel_; }
    // The menu a right press in the window opens.
    void setContextMenu(QMenu* menu);
    // 送信中止 can be chosen while a drop is being sent.
    void setCancelEnabled(bool enabled);

    // Shows the window in front, also when the window manager has minimized it.
    void showWindow();

    // What a drop on the panel does and where it goes, as the settings name the destination.
    QString panelToolTip() const;

signals:
    // ファイルを送信... and フォルダを送信...: the owner asks what to send.
    void sendFilesRequested();
    void sendFolderRequested();
    void settingsRequested();
    void aboutRequested();
    void historyRequested();
    void hideRequested();
    void cancelRequested();
    // Local files dropped on the window, in drop order.
    void filesDropped(const std::vector<std::string>& paths);
    // The window was closed: the program ends.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createMenus();
    void createPanel();

    QMenu* fileMenu_ = nullptr;
    QAction* sendFilesAction_ = nullptr;
    QAction* sendFolderAction_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QAction* cancelSendAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* hideAction_ = nullptr;
    QAction* historyAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    const SettingsModel& settings_;
    BevelPanel* panel_ = nullptr;
    QPointer<QMenu> contextMenu_;
};

} // namespace vantrope
