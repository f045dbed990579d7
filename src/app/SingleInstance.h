#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace vantrope {

// One running copy per user and settings file. The first copy listens on a local socket; a
// later start asks it to show its window and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        First,      // this copy runs; showRequested() arrives when another start asks
        HandedOver, // a running copy was asked to show itself and said so
        NoAnswer,   // a running copy exists but did not answer
    };

    // name: a socket path, see socketName().
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim(int answerTimeoutMs = 5000);

    // A path in $XDG_RUNTIME_DIR (else the temporary folder) that names the user and the
    // settings file.
    static QString socketName();

signals:
    void showRequested();

private:
    void serve();

    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace vantrope
