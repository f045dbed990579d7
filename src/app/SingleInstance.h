#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QLocalServer;

namespace vantrope {

// One running copy per user and settings file. The first copy listens on a local socket; a
// later start asks it to show its window, or hands it files to send, and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        First,      // this copy runs; showRequested() and sendRequested() arrive from later starts
        HandedOver, // a running copy took the request and said so
        NoAnswer,   // a running copy exists but did not answer
    };

    // name: a socket path, see socketName().
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks a running copy to show its window.
    Claim claim(int answerTimeoutMs = 5000);
    // Hands the files (absolute paths) to a running copy to send; with none, asks it to show
    // its window.
    Claim claim(const std::vector<std::string>& files, int answerTimeoutMs = 5000);

    // A path in $XDG_RUNTIME_DIR (else the temporary folder) that names the user and the
    // settings file.
    static QString socketName();

signals:
    void showRequested();
    // Files, absolute paths in their order, that a later start handed over to be sent.
    void sendRequested(const std::vector<std::string>& files);

private:
    void serve();

    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace vantrope
