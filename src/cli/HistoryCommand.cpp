/*
 * Answers the history command: it checks the arguments, reads the wanted rows from the history
 * database and prints them as JSON lines or as a table. The option values are checked before the
 * database is opened, so a bad one ends with status 2 and no reading. The rows are all collected
 * before the first is printed, so a database error leaves standard output empty and gives status
 * 1.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/DateArgument.h"
#include "cli/HistoryOutput.h"
#include "cli/UsageError.h"
#include "history/HistoryLocation.h"
#include "history/HistoryReader.h"
#include "history/SqliteDatabase.h"
#include "transfer/PrintableText.h"

#include <charconv>
#include <cstdio>

namespace vantrope::cli {

namespace {

// from_chars reports overflow as an error and takes neither a leading blank nor a plus sign.
// Comparing end with the end of the text refuses leftovers: "12x" stops at the x and gives
// nullopt, as do "0" and an empty text.
std::optional<std::size_t> positiveCount(const std::string& text)
{
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

} // namespace

int runHistory(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed = parseArguments(args, {"--limit", "--since"}, {"--json", "--help"}, error);
    if (!parsed || !parsed->operands.empty())
        return usageError("history", parsed ? "unexpected argument" : error);
    if (parsed->flag("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    HistoryPageRequest request;
    // Zero stays when --limit is absent; positiveCount refuses 0, so a user cannot ask for it.
    request.limit = 0;
    if (const auto limit = parsed->option("--limit")) {
        const auto count = positiveCount(*limit);
        if (!count) {
            std::fprintf(stderr,
                         "vantrope-cli history: --limit takes a whole number from 1 up, "
                         "not '%s'\n",
                         printableText(*limit).c_str());
            return 2;
        }
        request.limit = *count;
    }
    if (const auto since = parsed->option("--since")) {
        request.since = parseDateArgument(*since);
        if (!request.since) {
            std::fprintf(stderr,
                         "vantrope-cli history: --since takes a date as 2026-12-31 or a time as "
                         "2026-12-31T18:30, not '%s'\n",
                         printableText(*since).c_str());
            return 2;
        }
    }

    const std::string path = historyPath();
    if (path.empty()) {
        std::fputs("vantrope-cli history: no home folder, so no history\n", stderr);
        return 1;
    }
    std::vector<HistoryRow> rows;
    try {
        HistoryReader reader(path);
        rows = reader.page(request);
    } catch (const SqliteError& e) {
        std::fprintf(stderr, "vantrope-cli history: cannot read %s: %s\n",
                     printableText(path, 1000).c_str(), printableText(e.what(), 1000).c_str());
        return 1;
    }
    if (parsed->flag("--json")) {
        for (const HistoryRow& row : rows)
            std::printf("%s\n", historyJsonLine(row).c_str());
    } else {
        for (const std::string& line : historyTable(rows))
            std::printf("%s\n", line.c_str());
    }
    // Rows may still sit in the stdout buffer, so a write that fails here, on a full disk for
    // instance, ends in status 1 instead of passing unnoticed at exit.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace vantrope::cli
