#pragma once

#include "TempDir.h"

#include <cstddef>
#include <string>

namespace vantrope::test {

// A memory file system of a few pages on a fresh folder, to fill up in tests of a full disk.
// Mounting needs the right to mount (root, as in CI); without it mounted() is false and why()
// tells the test what to skip with.
class SmallFileSystem
{
public:
    // inodes: how many files and folders it holds, its root among them; 0 for tmpfs's default.
    explicit SmallFileSystem(std::size_t bytes, std::size_t inodes = 0);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string str() const { return folder_.str(); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    TempDir folder_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace vantrope::test
