#include "app/settings/AllowListResolver.h"

#include <QMetaObject>

#include <mutex>
#include <thread>
#include <utility>

namespace vantrope {

// Where a lookup's thread delivers: the resolver while it lives. The thread may outlive it, as a
// name service can keep a lookup waiting far longer than the program should take to end.
struct AllowListResolver::Mailbox
{
    std::mutex mutex;
    AllowListResolver* owner = nullptr;
};

namespace {

// Whether text names a host, which only a lookup can turn into addresses.
bool namesHosts(const std::string& text)
{
    bool named = false;
    std::vector<AllowList::Problem> ignored;
    AllowList::parse(text, ignored, [&](const std::string&) {
        named = true;
        return std::vector<PeerAddress>{};
    });
    return named;
}

} // namespace

AllowListResolver::AllowListResolver(QObject* parent)
    : QObject(parent), mailbox_(std::make_shared<Mailbox>())
{
    mailbox_->owner = this;
}

AllowListResolver::~AllowListResolver()
{
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
}

AllowList AllowListResolver::withoutNames(const std::string& text)
{
    std::vector<AllowList::Problem> ignored;
    return AllowList::parse(text, ignored,
                            [](const std::string&) { return std::vector<PeerAddress>{}; });
}

bool AllowListResolver::resolve(const std::string& text)
{
    const std::uint64_t generation = ++generation_;
    if (!namesHosts(text)) {
        pending_ = false;
        std::vector<OptionProblem> problems;
        const AllowList list = readAllowList(text, problems);
        emit resolved(list, problems);
        return true;
    }
    pending_ = true;
    std::thread([mailbox = mailbox_, generation, text, resolver = resolver_] {
        std::vector<OptionProblem> problems;
        AllowList list = readAllowList(text, problems, resolver);
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->owner)
            return;
        // Queued to the resolver, and so dropped by Qt if it goes before the event loop
        // delivers.
        AllowListResolver* owner = mailbox->owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, generation, list = std::move(list), problems = std::move(problems)] {
                owner->deliver(generation, list, problems);
            },
            Qt::QueuedConnection);
    }).detach();
    return false;
}

void AllowListResolver::deliver(std::uint64_t generation, const AllowList& list,
                                const std::vector<OptionProblem>& problems)
{
    if (generation != generation_)
        return;
    pending_ = false;
    emit resolved(list, problems);
}

void AllowListResolver::setResolver(AllowList::Resolver resolver)
{
    resolver_ = std::move(resolver);
}

} // namespace vantrope
