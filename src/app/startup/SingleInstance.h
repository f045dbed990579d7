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
        Foreign,    // the socket or its folder belongs to another user: nothing was sent there
    };

    // name: a socket path, see socketName().
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks a running copy to show its window.
    Claim claim(int answerTimeoutMs = 5000);
    // Hands the files (absolute paths) to a running copy to send; with none, asks it to show
    // its window.
    Claim claim(const std::vector<std::string>& files, int answerTimeoutMs = 5000);

    // A path that names the user and the settings file, in $XDG_RUNTIME_DIR when that is the
    // user's own, else in a folder of the user's own in the temporary folder
    // (vantrope-UID, made with mode 0700 by claim()).
    static QString socketName();

signals:
    void showRequested();
    // Files, absolute paths in their order, that a later start handed over to be sent.
    void sendRequested(const std::vector<std::string>& files);

private:
    // Makes the socket's folder where it is missing and checks that the user owns it and the
    // socket, tightening a folder of the user's own that others may enter.
    bool placeIsOwn() const;
    void serve();

    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace vantrope
