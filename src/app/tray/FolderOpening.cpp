/*
 * Opens a path through a helper process and turns the exit status that process reports into at
 * most one message for the user. open() starts the helper and watches a descriptor from the event
 * loop, so the caller is not blocked while the helper runs. The text read from it becomes a
 * status, which ended() drops, forgets or reports through failed().
 */
#include "app/tray/FolderOpening.h"

#include "platform/FolderOpener.h"

#include <QDir>
#include <QSocketNotifier>

#include <memory>
#include <unistd.h>

namespace vantrope {

namespace {

// Shell's status for a command it did not find.
constexpr int kNoXdgOpen = 127;

} // namespace

FolderOpening::FolderOpening(QObject* parent) : QObject(parent) {}

void FolderOpening::open(const std::string& path)
{
    // Shared with the lambda below, so the descriptor stays open for as long as the notifier's
    // connection needs it.
    auto fd = std::make_shared<UniqueFd>(openWatched(path));
    if (!fd->valid()) {
        ended(path, kNoXdgOpen);
        return;
    }
    // The status comes when xdg-open ends, which may be when the program it started ends.
    auto* notifier = new QSocketNotifier(fd->get(), QSocketNotifier::Read, this);
    auto written = std::make_shared<std::string>();
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, fd, written, path] {
        char buffer[64];
        const ssize_t count = ::read(fd->get(), buffer, sizeof buffer);
        if (count > 0) {
            written->append(buffer, static_cast<std::size_t>(count));
            // A status may arrive in pieces, so short text waits for more; end of file, a read
            // error or 64 bytes ends the collecting.
            if (written->size() < 64)
                return;
        }
        // Disabled at once, because deleteLater() acts only later and a descriptor at end of file
        // stays readable, which would run this again.
        notifier->setEnabled(false);
        notifier->deleteLater();
        ended(path, openerStatus(*written));
    });
}

void FolderOpening::ended(const std::string& path, std::optional<int> status)
{
    // A shell that was killed tells nothing either way.
    if (!status)
        return;
    if (*status == 0) {
        told_.clear();
        return;
    }
    // Status 3 twice gives one message, 3 and then 2 gives two; a 0 in between lets 3 be told
    // again.
    if (!told_.insert(*status).second)
        return;
    emit failed(failureText(QDir::toNativeSeparators(QString::fromStdString(path)), *status));
}

QString FolderOpening::failureText(const QString& path, int status)
{
    switch (status) {
    case kNoXdgOpen:
        return tr("「%1」を開けませんでした。xdg-open が見つかりません "
                  "(xdg-utils パッケージが必要です)")
            .arg(path);
    case 2:
        return tr("「%1」を開けませんでした。見つかりません").arg(path);
    case 3:
        return tr("「%1」を開けませんでした。開くためのプログラム (ファイルマネージャーなど) "
                  "が見つかりません")
            .arg(path);
    default:
        return tr("「%1」を開けませんでした。開くアプリケーションがないか、起動に失敗しました "
                  "(xdg-open の終了コード %2)")
            .arg(path)
            .arg(status);
    }
}

} // namespace vantrope
