#include "app/startup/QuitSignals.h"

#include "platform/Exceptions.h"
#include "platform/SystemError.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vantrope {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which may do nothing but write(2) to it.
std::atomic<int> signalPipe{-1};

void onQuitSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to quit; one more is not needed.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception("pipe: " + systemErrorText(errno));
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    signalPipe.store(writeEnd_.get());

    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of the transfers' threads go on as if nothing happened.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kQuitSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    for (const int signalNumber : kQuitSignals)
        std::signal(signalNumber, SIG_DFL);
    signalPipe.store(-1);
}

void QuitSignals::readPending()
{
    unsigned char bytes[16];
    ssize_t count;
    while ((count = ::read(readEnd_.get(), bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
}

} // namespace vantrope
