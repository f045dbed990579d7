#include "app/settings/SettingsModel.h"

#include "app/settings/SettingsMessage.h"
#include "config/SettingsLocation.h"
#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <utility>

namespace vantrope {

namespace {

// Short enough that an edit counts well within a second, long enough to take the writes of one
// save (a shell's redirection creates the file, then writes it) as one.
constexpr int kSettleMs = 100;

std::string folderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

SettingsModel::SettingsModel(QObject* parent) : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &SettingsModel::fileEvent);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        fileTouched_ = true;
        settle_.start();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            static_cast<void (QTimer::*)()>(&QTimer::start));
    try {
        path_ = settingsFilePath();
        read_ = fileStamp(path_);
        current_ = SettingsStore().loadAll();
    } catch (const SettingsError& error) {
        current_ = {};
        showSettingsError(error.what());
    }
    snapshot_ = std::make_shared<const SettingsContent>(current_);
    watch();
}

SettingsModel::~SettingsModel() = default;

std::shared_ptr<const SettingsContent> SettingsModel::snapshot() const
{
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

void SettingsModel::setCurrent(SettingsContent content)
{
    current_ = std::move(content);
    auto next = std::make_shared<const SettingsContent>(current_);
    std::lock_guard lock(snapshotMutex_);
    snapshot_ = std::move(next);
}

bool SettingsModel::save(const SettingsContent& content, SettingKeys keys)
{
    try {
        SettingsStore().save(content, keys);
        // The file may have moved to the user's folder, which the save may just have made.
        path_ = settingsFilePath();
    } catch (const SettingsError& error) {
        showSettingsError(error.what());
        return false;
    }
    saved_ = fileStamp(path_);
    setCurrent(withKeys(current_, content, keys));
    watch();
    emit changed(keys);
    return true;
}

void SettingsModel::reload()
{
    SettingsContent content;
    try {
        path_ = settingsFilePath();
        read_ = fileStamp(path_);
        content = SettingsStore().loadAll();
    } catch (const SettingsError& error) {
        showSettingsError(error.what());
        return;
    }
    watch();
    // A file that has just appeared is watched only now: what was written into it meanwhile
    // needs another look.
    if (fileStamp(path_) != read_)
        settle_.start();
    const SettingKeys what = changedKeys(current_, content);
    if (what.empty())
        return;
    setCurrent(std::move(content));
    emit changed(what);
}

void SettingsModel::fileEvent()
{
    const bool fileTouched = std::exchange(fileTouched_, false);
    std::string path;
    try {
        path = settingsFilePath();
    } catch (const std::exception&) {
        return;
    }
    if (path == path_) {
        const FileStamp now = fileStamp(path);
        // This model's own save.
        if (saved_ && now == *saved_)
            return;
        // Something else in the folder changed. A write into the file itself may keep its
        // stamp within the clock's tick, so a file event always reads.
        if (!fileTouched && now == read_)
            return;
    }
    reload();
}

void SettingsModel::watch()
{
    QStringList wanted;
    auto want = [&](const std::string& path) {
        if (!path.empty() && std::filesystem::exists(path))
            wanted << QString::fromStdString(path);
    };
    want(path_);
    want(folderOf(path_));
    // A file put beside the executable takes over from the user's.
    try {
        want(folderOf(portableSettingsPath()));
        want(userConfigFolder());
        want(userConfigFolder() + "/vantrope");
    } catch (const std::exception&) {
        // Without a home folder there is only the file beside the executable.
    }
    QStringList missing;
    const QStringList watched = watcher_.files() + watcher_.directories();
    for (const QString& path : wanted)
        if (!watched.contains(path) && !missing.contains(path))
            missing << path;
    if (!missing.isEmpty())
        watcher_.addPaths(missing);
}

} // namespace vantrope
