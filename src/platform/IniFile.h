#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrope {

// One key's value to write, for IniFile::writeStrings.
struct IniEntry
{
    std::string section;
    std::string key;
    std::string value;
};

// The file's content as read once: any number of keys looked up without touching the file again.
class IniContent
{
public:
    IniContent() = default;
    explicit IniContent(std::string content) : content_(std::move(content)) {}

    // The value as IniFile::readString gives it, or nullopt when the section or key is missing.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    std::string value(const std::string& section, const std::string& key,
                      const std::string& defaultValue) const
    {
        return value(section, key).value_or(defaultValue);
    }

private:
    std::string content_;
};

// How often this process has read a whole INI file and written one: what a caller's count of
// file accesses is measured by.
struct IniFileUse
{
    std::size_t reads = 0;
    std::size_t writes = 0;
};
IniFileUse iniFileUse();

// An INI file read and written key by key, as the settings store needs it: section and key
// names match without regard to case, blanks around a value are dropped, and a read returns at
// most kMaxValueBytes bytes, without one pair of matching outer quotes; a UTF-8 byte-order mark
// at the start is skipped. A write replaces the file atomically (temporary file and rename), so
// that a reader never sees a half-written file, where the folder allows it and the file's owner
// can be kept; otherwise it writes into the file in place, keeping owner, mode and hard links.
class IniFile
{
public:
    static constexpr std::size_t kMaxValueBytes = 2047;

    explicit IniFile(std::string path);

    const std::string& fileName() const { return path_; }

    // The value, or defaultValue when the file, section or key is missing or unreadable.
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    // The whole file, read once; empty when it is missing or unreadable.
    IniContent read() const;

    // Raises vantrope::Exception when the file cannot be written.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    // Sets every entry, in order, and writes the file once; either all are written or, on a
    // refusal, none. Raises as writeString.
    void writeStrings(const std::vector<IniEntry>& entries);

private:
    std::string path_;
};

} // namespace vantrope
