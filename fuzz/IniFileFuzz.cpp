// The INI file from arbitrary contents, then a series of writes: reading never fails whatever
// the file holds; a value without a line break or NUL reads back as written, without the blanks
// around it and cut at 2047 bytes; a refused value leaves the file as it was; and no write
// changes what any other key reads.
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ScratchDir.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using vantrope::IniFile;
using vantrope::fuzz::FuzzInput;

struct Key
{
    const char* section;
    const char* name;
    // The same key as another program might spell it: names match without regard to case.
    const char* sectionOtherwise;
    const char* nameOtherwise;
};

constexpr std::array<Key, 6> kKeys = {{
    {"TCPINF", "RemotoHost", "tcpinf", "remotohost"},
    {"TCPINF", "RemotoPort", "TcpInf", "REMOTOPORT"},
    {"TCPINF", "LocalPort", "tcpINF", "localPORT"},
    {"TCPINF", "LocalDir", "TCPINF", "LOCALDIR"},
    {"Other", "LocalDir", "OTHER", "localdir"},
    {"Other", "x", "other", "X"},
}};

constexpr const char* kMissing = "\x01missing";

std::string trimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// A value read back loses one pair of matching outer quotes.
std::string unquoted(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::array<std::string, kKeys.size()> readAll(const IniFile& file)
{
    std::array<std::string, kKeys.size()> values;
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
        values[k] = file.readString(kKeys[k].section, kKeys[k].name, kMissing);
        FUZZ_CHECK(file.readString(kKeys[k].sectionOtherwise, kKeys[k].nameOtherwise, kMissing) ==
                   values[k]);
        FUZZ_CHECK(values[k].size() <= IniFile::kMaxValueBytes);
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string path = (vantrope::fuzz::scratchDir() / "settings.ini").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << input.text(6000);
    }
    IniFile file(path);
    std::array<std::string, kKeys.size()> expected = readAll(file);

    for (int write = 0; write < 6 && !input.empty(); ++write) {
        const std::size_t k = input.byte() % kKeys.size();
        // Long values are made of a repeated piece, so the 2047-byte cut is reachable.
        std::string value = input.text(64);
        if (const std::size_t repeat = input.byte() % 8; repeat > 0 && !value.empty()) {
            const std::string piece = value;
            while (value.size() < repeat * 400)
                value += piece;
        }

        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            const std::string before = fileContent(path);
            bool refused = false;
            try {
                file.writeString(kKeys[k].section, kKeys[k].name, value);
            } catch (const vantrope::Exception&) {
                refused = true;
            }
            FUZZ_CHECK(refused);
            FUZZ_CHECK(fileContent(path) == before);
        } else {
            file.writeString(kKeys[k].section, kKeys[k].name, value);
            expected[k] = unquoted(trimBlanks(value)).substr(0, IniFile::kMaxValueBytes);
        }
        FUZZ_CHECK(readAll(file) == expected);
    }
    return 0;
}
