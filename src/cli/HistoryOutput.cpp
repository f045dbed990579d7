/*
 * Turns history rows into text, one JSON object per row for scripts or an aligned table for
 * people. Both forms share the reason's wording and the names of direction and result, but the
 * JSON has UTC times with milliseconds and unescaped texts, while the table has local times and
 * escaped texts. Nothing is printed or remembered here; the caller gets strings.
 */
#include "cli/HistoryOutput.h"

#include "cli/HistoryReasons.h"
#include "platform/Utf8.h"
#include "transfer/PrintableText.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <nlohmann/json.hpp>

namespace vantrope::cli {

namespace {

std::string formatTime(HistoryEntry::Time time, bool utc)
{
    const std::int64_t milliseconds = toEpochMilliseconds(time);
    // Division rounds towards zero, so a time before 1970 with a fraction needs one second less:
    // -1500 ms gives -1 - 1 = -2 seconds, to which the fraction of 500 ms is added. Whole seconds
    // such as -2000 ms have no remainder and stay as they are.
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000 - (milliseconds % 1000 < 0));
    std::tm fields{};
    if (utc)
        gmtime_r(&seconds, &fields);
    else
        localtime_r(&seconds, &fields);
    char text[40];
    if (utc) {
        // The remainder is negative before 1970. Adding 1000 and reducing again brings it into 0
        // to 999: -1500 leaves -500, which becomes 500.
        const int fraction = static_cast<int>((milliseconds % 1000 + 1000) % 1000);
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
        char withFraction[48];
        std::snprintf(withFraction, sizeof withFraction, "%s.%03dZ", text, fraction);
        return withFraction;
    }
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

std::string peerText(const HistoryEntry& entry)
{
    const std::string address = printableText(entry.peerAddress);
    // Port 0 counts as not known, and the address then stands without a colon.
    return entry.peerPort ? address + ":" + std::to_string(entry.peerPort) : address;
}

std::string bytesText(const HistoryEntry& entry)
{
    std::string text = std::to_string(entry.bytesMoved);
    // A transfer that fell short reads "1024/4096"; a single number means that the size matched or
    // was never known.
    if (entry.bytesExpected && *entry.bytesExpected != entry.bytesMoved)
        text += "/" + std::to_string(*entry.bytesExpected);
    return text;
}

std::string hexBytes(const std::string& text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would index before the table.
        // As unsigned, 0xc3 splits into 12 and 3 and gives "c3".
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xf];
    }
    return hex;
}

// A text as it stands; one that is not UTF-8 (a file name is any bytes) shows with U+FFFD, and
// its exact bytes follow in KEY_bytes as hex, so that two different names never read alike.
void putText(nlohmann::ordered_json& line, const std::string& key, const std::string& text)
{
    line[key] = text;
    if (!isUtf8(text))
        line[key + "_bytes"] = hexBytes(text);
}

} // namespace

std::string historyJsonLine(const HistoryRow& row)
{
    const HistoryEntry& entry = row.entry;
    // ordered_json keeps the fields in the order they are set below; the plain json type would
    // sort them by name.
    nlohmann::ordered_json line;
    line["id"] = row.id;
    line["started"] = formatTime(entry.startedAt, true);
    line["ended"] = formatTime(entry.endedAt, true);
    line["direction"] = directionName(entry.direction);
    putText(line, "peer", entry.peerAddress);
    line["port"] = entry.peerPort;
    putText(line, "name", entry.name);
    putText(line, "path", entry.storedPath);
    line["expected"] = entry.bytesExpected ? nlohmann::ordered_json(*entry.bytesExpected)
                                           : nlohmann::ordered_json(nullptr);
    line["bytes"] = entry.bytesMoved;
    line["result"] = resultName(entry.result);
    putText(line, "reason", historyReasonText(entry));
    line["reason_code"] = reasonCodeName(entry.reason.code);
    // Zero means that no system error was behind the result, so scripts get null and need not know
    // that convention.
    line["errno"] = entry.reason.error != 0 ? nlohmann::ordered_json(entry.reason.error)
                                            : nlohmann::ordered_json(nullptr);
    line["sha256"] = entry.sha256.empty() ? nlohmann::ordered_json(nullptr)
                                          : nlohmann::ordered_json(entry.sha256);
    if (entry.storedName.empty())
        line["stored_as"] = nullptr;
    else
        putText(line, "stored_as", entry.storedName);
    // An indent of -1 keeps the object on one line, which one row per line depends on. The replace
    // handler writes U+FFFD for bytes that are not UTF-8, where the default handler would throw.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> historyTable(const std::vector<HistoryRow>& rows)
{
    using Cells = std::array<std::string, 7>;
    // The heading is stored as the first row so that it counts towards the column widths like the
    // rest.
    std::vector<Cells> cells{{"STARTED", "DIRECTION", "PEER", "BYTES", "RESULT", "NAME", "REASON"}};
    for (const HistoryRow& row : rows) {
        const HistoryEntry& entry = row.entry;
        // An incomplete file is worth nothing without where its bytes are kept.
        std::string reason = historyReasonText(entry);
        if (entry.result == HistoryEntry::Result::Incomplete && !entry.storedPath.empty())
            reason += (reason.empty() ? "" : "; ") + std::string("kept in ") + entry.storedPath;
        cells.push_back({formatTime(entry.startedAt, false),
                         std::string(directionName(entry.direction)), peerText(entry),
                         bytesText(entry), std::string(resultName(entry.result)),
                         printableName(entry.name), printableText(reason, 1000)});
    }
    if (rows.empty())
        return {};
    // Every column before the name is ASCII, so bytes are columns on the screen; the name and
    // the reason, which need not be, come last.
    std::array<std::size_t, 5> widths{};
    for (const Cells& line : cells)
        for (std::size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max(widths[i], line[i].size());
    std::vector<std::string> lines;
    for (const Cells& line : cells) {
        std::string text;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            text += line[i];
            // Numbers right-aligned, words left.
            const std::string padding(widths[i] - line[i].size(), ' ');
            // Column 3 is BYTES. Its cell was just appended, so the padding goes in where that
            // cell begins: "512" in a column 6 wide gets three blanks before it.
            if (i == 3)
                text.insert(text.size() - line[i].size(), padding);
            else
                text += padding;
            text += "  ";
        }
        text += line[5];
        // The name is not padded, and without a reason nothing follows it, so lines do not end in
        // blanks.
        if (!line[6].empty())
            text += "  " + line[6];
        lines.push_back(text);
    }
    return lines;
}

} // namespace vantrope::cli
