/*
 * Mounts a size-limited tmpfs over a fresh temporary folder and keeps a failed mount as text in
 * why_ instead of throwing.
 */
#include "SmallFileSystem.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace vantrope::test {

SmallFileSystem::SmallFileSystem(std::size_t bytes, std::size_t inodes)
{
    std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (inodes > 0)
        options += ",nr_inodes=" + std::to_string(inodes);
    mounted_ = ::mount("tmpfs", folder_.str().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.c_str()) == 0;
    if (!mounted_)
        why_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem()
{
    // Runs before folder_ is destroyed, so the removal that follows meets the bare mount point.
    if (mounted_)
        ::umount2(folder_.str().c_str(), MNT_DETACH);
}

} // namespace vantrope::test
