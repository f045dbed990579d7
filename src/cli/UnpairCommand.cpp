/*
 * Turns the text a user gives for a paired peer into exactly one stored pin and removes it.
 * runUnpair checks the arguments, unpair reads the pins once and does the removal, and pinsMeant
 * decides between fingerprint and name. Nothing is removed unless the text leads to a single pin:
 * none gives status 1, several give status 2.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/UsageError.h"
#include "config/PairedPeers.h"
#include "config/SavedPeers.h"
#include "platform/Exceptions.h"
#include "platform/Fingerprint.h"
#include "transfer/PeerPin.h"
#include "transfer/PrintableText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <strings.h>

namespace vantrope::cli {

namespace {

// The fingerprint PEER spells, in any case and with or without the blanks of the grouped form;
// empty when it spells none.
std::string fingerprintIn(const std::string& peer)
{
    // Only blanks are dropped, so a tab or colon stays in and isFingerprint judges the text with
    // it. The cast to unsigned char is needed because tolower is undefined for a negative char,
    // which a byte of a UTF-8 name can be.
    std::string digits;
    for (const char c : peer)
        if (c != ' ')
            digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return isFingerprint(digits) ? digits : std::string();
}

// Keeps one entry per fingerprint. A pin reached both by its own name and by a saved peer's name
// would otherwise count twice, and unpair would refuse it as ambiguous.
void addOnce(std::vector<PairedPeer>& matches, const PairedPeer& pin)
{
    if (std::none_of(matches.begin(), matches.end(),
                     [&](const PairedPeer& match) { return match.fingerprint == pin.fingerprint; }))
        matches.push_back(pin);
}

// The pins a name means: those the pins file names so, and those of the saved peers so named
// (peers lists a saved peer under its saved name); exact names first, else regardless of case.
std::vector<PairedPeer> pinsNamed(const std::vector<PairedPeer>& pins, const std::string& name)
{
    std::vector<SavedPeer> saved;
    try {
        saved = SavedPeers().load();
    } catch (const std::exception&) {
        // The pins' own names still count.
    }
    // The looser round runs only when the exact one found nothing. With pins "Desk" and "desk",
    // the name "desk" gives one match in the first round, while "DESK" gives none there and both
    // in the second, so unpair asks for the fingerprint.
    for (const bool exact : {true, false}) {
        auto same = [&](const std::string& text) {
            return exact ? text == name : ::strcasecmp(text.c_str(), name.c_str()) == 0;
        };
        std::vector<PairedPeer> matches;
        for (const PairedPeer& pin : pins)
            if (same(pin.name))
                addOnce(matches, pin);
        // A saved peer without a pin is passed over. What is added is the pin, so the result later
        // shows the pin's name, which may differ from the saved name the user typed.
        for (const SavedPeer& peer : saved)
            if (const PairedPeer* pin = pinOf(peer.host, {}, pins); pin && same(peer.name))
                addOnce(matches, *pin);
        if (!matches.empty())
            return matches;
    }
    return {};
}

std::vector<PairedPeer> pinsMeant(const std::vector<PairedPeer>& pins, const std::string& peer)
{
    // Text that reads as a fingerprint is never tried as a name, even when no pin has that
    // fingerprint.
    if (const std::string fingerprint = fingerprintIn(peer); !fingerprint.empty()) {
        std::vector<PairedPeer> matches;
        std::copy_if(pins.begin(), pins.end(), std::back_inserter(matches),
                     [&](const PairedPeer& pin) { return pin.fingerprint == fingerprint; });
        return matches;
    }
    return pinsNamed(pins, peer);
}

// Each entry starts with its own line break, so an empty list gives an empty string and the
// caller's message stays on one line.
std::string candidateLines(const std::vector<PairedPeer>& pins)
{
    std::string text;
    for (const PairedPeer& pin : pins)
        text += "\n  " + printableText(pin.name) + "  " + groupedFingerprint(pin.fingerprint);
    return text;
}

int unpair(const std::string& peer)
{
    PairedPeers paired(PairedPeers::defaultPath());
    const std::vector<PairedPeer> pins = paired.list();
    const std::vector<PairedPeer> matches = pinsMeant(pins, peer);
    if (matches.size() > 1) {
        std::fprintf(stderr,
                     "vantrope-cli unpair: '%s' may name several paired peers; give the "
                     "fingerprint:%s\n",
                     printableText(peer).c_str(), candidateLines(matches).c_str());
        return 2;
    }
    // Another program may have unpaired it since the list was read.
    if (matches.empty() || !paired.remove(matches.front().fingerprint)) {
        std::fprintf(stderr, "vantrope-cli unpair: no paired peer is '%s'%s%s\n",
                     printableText(peer).c_str(),
                     pins.empty() ? "" : "; the paired peers are:", candidateLines(pins).c_str());
        return 1;
    }
    std::printf("unpaired %s (%s)\n", printableText(matches.front().name).c_str(),
                groupedFingerprint(matches.front().fingerprint).c_str());
    return 0;
}

} // namespace

// The help flag is looked at before the operands are counted, so that it works without a peer. A
// grouped fingerprint typed without quotes arrives as several operands and ends with status 2.
int runUnpair(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed = parseArguments(args, {}, {"--help"}, error);
    if (!parsed)
        return usageError("unpair", error);
    if (parsed->flag("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parsed->operands.size() != 1)
        return usageError("unpair", parsed->operands.empty()
                                        ? "a paired peer's fingerprint or name is needed"
                                        : "unexpected argument");
    try {
        return unpair(parsed->operands.front());
    } catch (const Exception& failure) {
        std::fprintf(stderr, "vantrope-cli unpair: %s\n",
                     printableText(failure.what(), 1000).c_str());
        return 1;
    }
}

} // namespace vantrope::cli
