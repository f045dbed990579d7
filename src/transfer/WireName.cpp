/*
 * Turns a UTF-8 name into the bytes and text of its wire form, one character at a time. Marks are
 * composed first, and each character is then kept or replaced. The finished name is judged as a
 * whole, since a name of sendable characters can still be refused.
 */
#include "transfer/WireName.h"

#include "platform/CombiningMarks.h"
#include "platform/Cp932.h"
#include "transfer/NameRules.h"
#include "transfer/Sender.h"

namespace vantrope {

namespace {

bool refusedByReceivers(const std::string& cp932)
{
    // Only single-byte characters are tested, because the second byte of a double-byte one can
    // equal a refused character: 0x95 0x5C ends in the code of "\".
    return cp932.size() == 1 && isRefusedInNames(static_cast<unsigned char>(cp932[0]));
}

} // namespace

WireName wireName(std::string_view name, Unsendable unsendable)
{
    using Status = WireName::Status;
    WireName result;
    const std::string composed = composeCombiningMarks(name);
    bool notInCodePage = false;
    for (const Cp932Character& character : utf8ToCp932Characters(composed)) {
        const bool sendable = character.cp932 && !refusedByReceivers(*character.cp932);
        if (!sendable && unsendable == Unsendable::Replace) {
            result.bytes += '_';
            result.text += '_';
            continue;
        }
        notInCodePage = notInCodePage || !character.cp932;
        if (character.cp932)
            result.bytes += *character.cp932;
        result.text += character.utf8;
    }
    // This comes first because bytes then lacks a character and would be judged as a different
    // name.
    if (notInCodePage)
        result.status = Status::NotInCodePage;
    else if (!acceptedFileName(result.bytes))
        result.status = Status::RefusedByReceivers;
    if (result.status != Status::Sendable)
        result.bytes.clear();
    return result;
}

std::vector<std::string> unsendableNames(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    for (const std::string& path : paths) {
        const std::string name = bareName(path);
        // The second call drops names that replacement cannot help: ".." has no character to
        // replace and stays refused.
        if (wireName(name, Unsendable::Refuse).status != WireName::Status::Sendable &&
            wireName(name, Unsendable::Replace).status == WireName::Status::Sendable)
            names.push_back(name);
    }
    return names;
}

} // namespace vantrope
