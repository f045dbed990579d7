#include "platform/IniFile.h"

#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// One line as it stands in the file: its text and the line end that followed it ("\r\n", "\n",
// or nothing for a last line without one), so untouched lines are written back byte for byte.
struct Line
{
    std::string text;
    std::string end;
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    std::string_view name; // section or key name
    std::string_view value;
};

ParsedLine parse(std::string_view text)
{
    std::string_view trimmed = trim(text);
    if (trimmed.empty())
        return {LineKind::Blank, {}, {}};
    if (trimmed.front() == ';' || trimmed.front() == '#')
        return {LineKind::Comment, {}, {}};
    if (trimmed.front() == '[') {
        std::size_t close = trimmed.rfind(']');
        if (close == std::string_view::npos)
            return {LineKind::Other, {}, {}};
        return {LineKind::Section, trim(trimmed.substr(1, close - 1)), {}};
    }
    std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return {LineKind::Other, {}, {}};
    return {LineKind::Key, trim(trimmed.substr(0, equals)), trim(trimmed.substr(equals + 1))};
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Editors that save UTF-8 with a byte-order mark put it before the first section header.
std::string_view withoutBom(std::string_view content)
{
    if (content.starts_with(kUtf8Bom))
        content.remove_prefix(kUtf8Bom.size());
    return content;
}

// One pair of matching outer quotes, as hand-written INI files often have them.
std::string_view unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::vector<Line> splitLines(std::string_view content)
{
    std::vector<Line> lines;
    while (!content.empty()) {
        std::size_t newline = content.find('\n');
        if (newline == std::string_view::npos) {
            // A CR that ends the file ends its last line, as a CR LF would; kept in the text, it
            // would belong to a value only until a write adds a line after it.
            std::string end;
            if (content.back() == '\r') {
                content.remove_suffix(1);
                end = "\r";
            }
            lines.push_back({std::string(content), end});
            break;
        }
        std::string_view text = content.substr(0, newline);
        std::string end = "\n";
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
            end = "\r\n";
        }
        lines.push_back({std::string(text), end});
        content.remove_prefix(newline + 1);
    }
    return lines;
}

// Where a section starts (its header line) and ends (one past its last line), and the key's
// line within it.
struct Location
{
    std::optional<std::size_t> header;
    std::size_t end = 0;
    std::optional<std::size_t> key;
};

// The first section of that name wins, and within it the first key of that name.
Location locate(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Location found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ParsedLine line = parse(lines[i].text);
        if (line.kind == LineKind::Section) {
            if (found.header)
                break;
            if (equalsIgnoringCase(line.name, section))
                found.header = i;
        } else if (found.header && !found.key && line.kind == LineKind::Key &&
                   equalsIgnoringCase(line.name, key)) {
            found.key = i;
        }
        found.end = i + 1;
    }
    return found;
}

enum class ReadResult { Ok, Missing, Failed };

std::atomic<std::size_t> fileReads{0};
std::atomic<std::size_t> fileWrites{0};

ReadResult readWholeFile(const std::string& path, std::string& content)
{
    fileReads.fetch_add(1, std::memory_order_relaxed);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    content.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            return ReadResult::Ok;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Failed;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// The message names the file and the system's reason, as the user is shown it.
[[noreturn]] void fail(const std::string& path, int error)
{
    throw Exception(path + ": " + systemErrorText(error));
}

void requireSingleLine(std::string_view text, const char* what)
{
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw Exception(std::string("INI ") + what + " holds a line break or NUL");
}

void setKey(std::vector<Line>& lines, const std::string& section, const std::string& key,
            const std::string& value)
{
    const std::string lineEnd =
        !lines.empty() && lines.front().end == "\r\n" ? std::string("\r\n") : std::string("\n");
    const std::string keyLine = key + "=" + value;

    auto insertAt = [&](std::size_t position, std::string text) {
        // The line before may be the file's last, ended by nothing or by a lone CR.
        if (position > 0 && (lines[position - 1].end.empty() || lines[position - 1].end == "\r"))
            lines[position - 1].end = lineEnd;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position),
                     Line{std::move(text), lineEnd});
    };

    Location location = locate(lines, section, key);
    if (location.key) {
        lines[*location.key].text = keyLine;
        return;
    }
    if (location.header) {
        // After the section's last entry; blank lines and comments that close the section
        // usually belong to what follows it.
        std::size_t last = *location.header;
        for (std::size_t i = last + 1; i < location.end; ++i) {
            LineKind kind = parse(lines[i].text).kind;
            if (kind != LineKind::Blank && kind != LineKind::Comment)
                last = i;
        }
        insertAt(last + 1, keyLine);
        return;
    }
    if (!lines.empty() && parse(lines.back().text).kind != LineKind::Blank)
        insertAt(lines.size(), "");
    insertAt(lines.size(), "[" + section + "]");
    insertAt(lines.size(), keyLine);
}

// Writes are read-modify-write of the whole file and may happen in place; within the process
// they must not interleave with each other or with a read.
std::shared_mutex fileMutex;

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFileUse iniFileUse()
{
    return {fileReads.load(std::memory_order_relaxed), fileWrites.load(std::memory_order_relaxed)};
}

std::optional<std::string> IniContent::value(const std::string& section,
                                             const std::string& key) const
{
    std::vector<Line> lines = splitLines(withoutBom(content_));
    Location location = locate(lines, section, key);
    if (!location.key)
        return std::nullopt;
    std::string_view value = unquote(parse(lines[*location.key].text).value);
    return std::string(value.substr(0, IniFile::kMaxValueBytes));
}

IniContent IniFile::read() const
{
    std::string content;
    std::shared_lock lock(fileMutex);
    if (readWholeFile(path_, content) != ReadResult::Ok)
        return {};
    return IniContent(std::move(content));
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    return read().value(section, key, defaultValue);
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value)
{
    writeStrings({{section, key, value}});
}

void IniFile::writeStrings(const std::vector<IniEntry>& entries)
{
    for (const IniEntry& entry : entries) {
        requireSingleLine(entry.section, "section");
        requireSingleLine(entry.key, "key");
        requireSingleLine(entry.value, "value");
        if (entry.key.empty() || entry.key.find('=') != std::string::npos)
            throw Exception("INI key is empty or holds '='");
    }

    std::unique_lock lock(fileMutex);
    const std::string target = writeTarget(path_);
    const std::optional<struct stat> old = replaceableFile(target);

    std::string content;
    if (old && readWholeFile(target, content) != ReadResult::Ok)
        fail(target, errno);

    const std::string_view body = withoutBom(content);
    std::vector<Line> lines = splitLines(body);
    for (const IniEntry& entry : entries)
        setKey(lines, entry.section, entry.key, entry.value);

    // A byte-order mark the file had stays where it was.
    std::string output(content.size() - body.size() > 0 ? kUtf8Bom : std::string_view());
    for (const Line& line : lines)
        output += line.text + line.end;
    fileWrites.fetch_add(1, std::memory_order_relaxed);
    replaceFile(target, output, old);
}

} // namespace vantrope
