#pragma once

#include "platform/IncomingFile.h"
#include "transfer/NameLedger.h"

#include <chrono>
#include <memory>
#include <string>

namespace vantrope {

// What the receiver knows of one peer address between its connections: whether the next
// connection is a name or the content of the name before, and the file that content goes to.
struct PeerSession
{
    enum class Expect {
        Name,
        Content,        // of the name in name, into file
        DiscardContent, // of the refused name in name
    };

    bool awaitingContent() const { return expect != Expect::Name; }
    void reset()
    {
        expect = Expect::Name;
        file.reset();
        claim = {};
        name.clear();
        folder.clear();
    }

    Expect expect = Expect::Name;
    // The next connection is read as a name again when it is accepted after this.
    std::chrono::steady_clock::time_point deadline;
    std::unique_ptr<IncomingFile> file;
    NameLedger::Claim claim; // of name, while file is open
    std::string name; // UTF-8 as announced; for a refused name, the wire text as far as it converts
    std::string folder; // the save folder at the name
    bool inService = false;
    // Connections accepted from the peer whose turn has not come: a pending name is judged by
    // their accept time when it comes, never dropped meanwhile.
    int queued = 0;
    bool idle() const { return !awaitingContent() && !inService && queued == 0; }
};

} // namespace vantrope
