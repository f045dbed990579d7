#pragma once

#include <string>

namespace vantrope {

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

    // Raises vantrope::Exception when the file cannot be written.
    void writeString(const std::string& section, const std::string& key, const std::string& value);

private:
    std::string path_;
};

} // namespace vantrope
