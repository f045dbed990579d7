/*
 * Lets a start find out whether another copy already runs for the same user and settings, using a
 * local socket whose path socketName derives from both. claim first tries to connect as a client:
 * the expected answer means the running copy took the request, and if nobody listens, it tries to
 * become the server itself. From then on serve answers later starts, emitting showRequested before
 * it replies. Both sides exchange single lines ending in a newline.
 */
#include "app/SingleInstance.h"

#include "config/SettingsLocation.h"
#include "platform/ExecutablePath.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <exception>
#include <string>
#include <unistd.h>

namespace vantrope {

namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShown = "shown\n";

// Reads until a whole line has arrived or the deadline has passed.
QByteArray readLine(QLocalSocket& socket, const QDeadlineTimer& deadline)
{
    QByteArray line;
    while (!line.endsWith('\n')) {
        // Buffered bytes are taken without waiting. A timeout or a closed connection ends the
        // loop, and the partial line returned then does not equal kShown.
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        line += socket.readLine();
    }
    return line;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name))
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketName()
{
    std::string settings;
    try {
        settings = settingsFilePath();
    } catch (const std::exception&) {
        settings = executablePath();
    }
    // Sixteen hex digits add the same short length however long the settings path is, and the same
    // settings path gives the same digits at each start.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(settings), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return QStringLiteral("%1/vantrope-%2-%3")
        .arg(folder)
        .arg(::getuid())
        .arg(QString::fromLatin1(hash));
}

SingleInstance::Claim SingleInstance::claim(int answerTimeoutMs)
{
    // Two tries: a copy that starts at the same moment may take the name in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(answerTimeoutMs)) {
            const QDeadlineTimer deadline(answerTimeoutMs);
            socket.write(kShowRequest);
            if (socket.waitForBytesWritten(answerTimeoutMs) && readLine(socket, deadline) == kShown)
                return Claim::HandedOver;
            return Claim::NoAnswer;
        }
        // Other errors, such as a timeout, do not show that the name is free, so the socket is
        // left alone.
        if (socket.error() != QLocalSocket::ServerNotFoundError &&
            socket.error() != QLocalSocket::ConnectionRefusedError)
            return Claim::NoAnswer;

        // Nobody listens: a copy that ended without cleaning up left its socket behind.
        QLocalServer::removeServer(name_);
        auto* server = new QLocalServer(this);
        // Must be set before listen to take effect.
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (server->listen(name_)) {
            server_ = server;
            connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
            return Claim::First;
        }
        delete server;
    }
    return Claim::NoAnswer;
}

void SingleInstance::serve()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto answer = [this, socket] {
            // Half a line stays buffered until the next readyRead calls this again.
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kShowRequest) {
                emit showRequested();
                socket->write(kShown);
                socket->flush();
            }
            // An unknown request is cut off without a reply, which the other side's claim reports
            // as NoAnswer.
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, answer);
        // The request may have arrived with the connection.
        answer();
    }
}

} // namespace vantrope
