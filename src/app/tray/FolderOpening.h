#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <set>
#include <string>

namespace vantrope {

// Opens folders and files in the desktop's programs (xdg-open), and says when that failed: a
// missing file manager, or a file no application opens. Each kind of failure is told once,
// until an open works again, so that a burst of received files does not repeat it.
class FolderOpening : public QObject
{
    Q_OBJECT

public:
    explicit FolderOpening(QObject* parent = nullptr);

    void open(const std::string& path);

    // The user's words for xdg-open ending with status on path.
    static QString failureText(const QString& path, int status);

signals:
    // On this object's thread, once xdg-open has ended without opening path.
    void failed(const QString& text);

private:
    void ended(const std::string& path, std::optional<int> status);

    std::set<int> told_;
};

} // namespace vantrope
