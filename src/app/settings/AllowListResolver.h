#pragma once

#include "config/Options.h"
#include "platform/AllowList.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantrope {

// Reads AllowFrom for the receiver without holding up the GUI thread: a list of addresses and
// ranges is read at once, one that names hosts is resolved on a thread of its own, and only
// the newest list's result is delivered. GUI thread only.
class AllowListResolver : public QObject
{
    Q_OBJECT

public:
    explicit AllowListResolver(QObject* parent = nullptr);
    // A lookup still running is left to end by itself; its result goes nowhere.
    ~AllowListResolver() override;

    // Reads text. True when it is read already (resolved() has been emitted); false when its
    // host names are being looked up and resolved() follows from the event loop.
    bool resolve(const std::string& text);
    bool pending() const { return pending_; }

    // text's addresses and ranges without its host names: a list that admits no more than text
    // will, for the time until its names are known.
    static AllowList withoutNames(const std::string& text);

    // Tests give the names' addresses; empty restores the name service.
    void setResolver(AllowList::Resolver resolver);

signals:
    void resolved(const vantrope::AllowList& list,
                  const std::vector<vantrope::OptionProblem>& problems);

private:
    struct Mailbox;
    void deliver(std::uint64_t generation, const AllowList& list,
                 const std::vector<OptionProblem>& problems);

    std::shared_ptr<Mailbox> mailbox_;
    AllowList::Resolver resolver_;
    std::uint64_t generation_ = 0;
    bool pending_ = false;
};

} // namespace vantrope
