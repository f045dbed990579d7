/*
 * Gives the whole process one private temporary folder, created on first use and deleted with its
 * contents at normal exit.
 */
#include "ScratchDir.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace vantrope::fuzz {

namespace {

std::filesystem::path baseFolder()
{
    if (const char* chosen = std::getenv("VANTROPE_FUZZ_TMP"))
        return chosen;
    if (::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

class Scratch
{
public:
    Scratch()
    {
        std::string pattern = (baseFolder() / "vantrope-fuzz-XXXXXX").string();
        // mkdtemp writes the final name into pattern itself, so path_ is set only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~Scratch()
    {
        // With an error code, a failed removal can't throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

const std::filesystem::path& scratchDir()
{
    // An abort skips this object's destructor and leaves the folder behind.
    static const Scratch scratch;
    return scratch.path();
}

} // namespace vantrope::fuzz
