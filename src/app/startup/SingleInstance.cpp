#include "app/startup/SingleInstance.h"

#include "app/startup/HandOffRequest.h"
#include "config/SettingsLocation.h"
#include "platform/ExecutablePath.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

// More than any real request holds: a client that keeps writing is cut off.
constexpr qint64 kMaxRequestBytes = 64 << 20;

// Reads until a whole line has arrived or the deadline has passed.
QByteArray readLine(QLocalSocket& socket, const QDeadlineTimer& deadline)
{
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        line += socket.readLine();
    }
    return line;
}

// A long list of files takes more than one write to go out.
bool writeAll(QLocalSocket& socket, const QDeadlineTimer& deadline)
{
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    return true;
}

// A folder that only this user may enter.
bool isPrivateFolder(const QString& folder)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(folder).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The user's own folder, made where missing; one of the user's own that others may enter is
// closed to them. Never a link, and never one of another user's.
bool makeOwnFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status
    {
    };
    const bool own = ::fstat(fd, &status) == 0 && status.st_uid == ::getuid() &&
                     ((status.st_mode & (S_IRWXG | S_IRWXO)) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return own;
}

// Whatever lies at the socket's path is not another user's.
bool pathIsNotForeign(const QString& name)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(name).constData(), &status) != 0)
        return errno == ENOENT;
    return status.st_uid == ::getuid();
}

// The program that listens runs as this user: a socket another user planted and answers on
// must not get the request.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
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
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(settings), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    // The temporary folder is shared by every user: anyone could take a fixed name there.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !isPrivateFolder(folder))
        folder = QStringLiteral("%1/vantrope-%2").arg(QDir::tempPath()).arg(::getuid());
    return QStringLiteral("%1/vantrope-%2-%3")
        .arg(folder)
        .arg(::getuid())
        .arg(QString::fromLatin1(hash));
}

SingleInstance::Claim SingleInstance::claim(int answerTimeoutMs)
{
    return claim({}, answerTimeoutMs);
}

SingleInstance::Claim SingleInstance::claim(const std::vector<std::string>& files,
                                            int answerTimeoutMs)
{
    const bool show = files.empty();
    const QByteArray request = QByteArray::fromStdString(
        show ? HandOffRequest::encodeShow() : HandOffRequest::encodeSendFiles(files));
    const QByteArray answer = QByteArray::fromStdString(HandOffRequest::answerTo(
        show ? HandOffRequest::Kind::Show : HandOffRequest::Kind::SendFiles));
    // Two tries: a copy that starts at the same moment may take the name in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!placeIsOwn())
            return Claim::Foreign;
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(answerTimeoutMs)) {
            if (!peerIsThisUser(socket))
                return Claim::Foreign;
            const QDeadlineTimer deadline(answerTimeoutMs);
            socket.write(request);
            if (writeAll(socket, deadline) && readLine(socket, deadline) == answer)
                return Claim::HandedOver;
            return Claim::NoAnswer;
        }
        if (socket.error() != QLocalSocket::ServerNotFoundError &&
            socket.error() != QLocalSocket::ConnectionRefusedError)
            return Claim::NoAnswer;

        // Nobody listens: a copy that ended without cleaning up left its socket behind.
        QLocalServer::removeServer(name_);
        auto* server = new QLocalServer(this);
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

bool SingleInstance::placeIsOwn() const
{
    return makeOwnFolder(QFileInfo(name_).absolutePath()) && pathIsNotForeign(name_);
}

void SingleInstance::serve()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<std::string>();
        auto answer = [this, socket, received] {
            const QByteArray bytes = socket->readAll();
            received->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            HandOffRequest request = HandOffRequest::parse(*received);
            if (request.kind == HandOffRequest::Kind::Incomplete &&
                static_cast<qint64>(received->size()) <= kMaxRequestBytes)
                return;
            // Answered first: sending may raise a modal box, and the later start would wait
            // for it. Anything that is no request is closed unanswered, and the later start
            // reports that.
            const std::string confirmation = HandOffRequest::answerTo(request.kind);
            if (!confirmation.empty()) {
                socket->write(confirmation.data(), static_cast<qint64>(confirmation.size()));
                socket->flush();
            }
            received->clear();
            socket->disconnectFromServer();
            if (request.kind == HandOffRequest::Kind::Show)
                emit showRequested();
            else if (request.kind == HandOffRequest::Kind::SendFiles)
                emit sendRequested(request.files);
        };
        connect(socket, &QLocalSocket::readyRead, this, answer);
        // The request may have arrived with the connection.
        answer();
    }
}

} // namespace vantrope
