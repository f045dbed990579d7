#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// One thing the program tells the user in a tray message.
struct TrayMessage
{
    enum class Level { Information, Warning };

    Level level = Level::Information;
    // Empty for a message that has no title of its own: it is shown under the program's name.
    QString title{};
    QString text{};
    // The earliest start or completion of the transfers it tells of; empty when it tells of none.
    std::optional<std::chrono::system_clock::time_point> since{};
    // Senders outside the allow list, whom a click offers to let in.
    QStringList refusedSenders{};
    // The save folder the files went into; empty when it tells of none.
    std::string folder{};
};

// Decides when each tray message is shown, so that none is replaced before it could be read.
// Messages that come within the merge window of the first of them are shown as one; one that
// comes while another is up waits for that one's time, taking in whatever comes meanwhile. A
// problem stays up for kProblemTime, anything else for kInformationTime.
// No timers: the caller brings the times and calls takeDue at deadline().
class TrayMessageQueue
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kMergeWindow = std::chrono::milliseconds(1500);
    static constexpr Clock::duration kInformationTime = std::chrono::seconds(5);
    static constexpr Clock::duration kProblemTime = std::chrono::seconds(10);
    // A merged message lists this many messages at most, each with this many lines of its text.
    static constexpr int kListedMessages = 6;
    static constexpr int kLinesEach = 3;

    void post(TrayMessage message, Clock::time_point now);

    // The message due at now, which is then the one up; empty when none is due.
    std::optional<TrayMessage> takeDue(Clock::time_point now);

    // The user has seen the message that is up and it is gone: the next need not wait for it.
    void closed(Clock::time_point now);

    // When takeDue next has a message; empty when nothing waits.
    std::optional<Clock::time_point> deadline() const;

    static Clock::duration showTime(TrayMessage::Level level);

    // One message for several, problems first: their outcomes one after another.
    static TrayMessage merge(std::vector<TrayMessage> messages);

private:
    std::vector<TrayMessage> waiting_;
    Clock::time_point firstWaiting_{};
    // When the message that is up may give way.
    Clock::time_point upUntil_{};
};

} // namespace vantrope
