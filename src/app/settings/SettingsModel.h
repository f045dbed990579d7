#pragma once

#include "config/SettingKeys.h"
#include "config/SettingsContent.h"
#include "platform/FileStamp.h"

#include <QFileSystemWatcher>
#include <QMetaType>
#include <QObject>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vantrope {

// The settings file in memory, made once for the program: read at start, written by save(),
// and read again when someone else changes the file (an editor, another program, a file put in
// its place). Whatever follows a setting connects to changed(). Lives on the GUI thread;
// snapshot() may be called from any thread.
class SettingsModel : public QObject
{
    Q_OBJECT

public:
    // Reads the file. A failure is shown as the settings store's (showSettingsError), and the
    // values are then empty.
    explicit SettingsModel(QObject* parent = nullptr);
    ~SettingsModel() override;

    const SettingsContent& current() const { return current_; }
    // What the transfers' threads read instead of the file; never changes once handed out.
    std::shared_ptr<const SettingsContent> snapshot() const;

    // Writes content's values of keys into the file, once. Then they are current and
    // changed(keys) is emitted, also for values that were the same: each save is applied anew.
    // A failure is shown (showSettingsError); the file and the values are then as they were,
    // and false is returned.
    bool save(const SettingsContent& content, SettingKeys keys);

    // Reads the file again and emits changed() for the keys whose values differ. The watch on
    // the file calls it; a failure is shown and the values stay.
    void reload();

signals:
    // Emitted on the GUI thread after current() and snapshot() have the new values.
    void changed(vantrope::SettingKeys what);

private:
    void setCurrent(SettingsContent content);
    // Watches the file and every folder it may appear in: a file replaced by a rename is a new
    // file, which the watch must be given again.
    void watch();
    void fileEvent();

    SettingsContent current_;
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const SettingsContent> snapshot_;
    std::string path_;
    // The file as this model last read it, and as its own last save left it.
    FileStamp read_;
    std::optional<FileStamp> saved_;
    bool fileTouched_ = false;
    QFileSystemWatcher watcher_;
    // Collects the events of one edit, which may come as several writes, into one read.
    QTimer settle_;
};

} // namespace vantrope

// For queued connections and signal spies.
Q_DECLARE_METATYPE(vantrope::SettingKeys)
