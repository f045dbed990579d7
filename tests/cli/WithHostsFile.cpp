// Runs a program with HOSTS in place of /etc/hosts, in a mount namespace of its own, so that a
// name resolves as a test needs whatever the machine's file holds:
//   with_hosts_file HOSTS PROGRAM [ARG...]
// Ends with status 77 and the reason on stderr where no such namespace can be made.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int kCannot = 77;

bool writeTo(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// With the privilege for it a mount namespace alone; without, one inside a user namespace
// where the caller keeps its own user and group.
bool ownMountNamespace()
{
    if (::unshare(CLONE_NEWNS) == 0)
        return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeTo("/proc/self/setgroups", "deny") &&
           writeTo("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           writeTo("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

int cannot(const char* step)
{
    std::fprintf(stderr, "with_hosts_file: %s: %s\n", step, std::strerror(errno));
    return kCannot;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: with_hosts_file HOSTS PROGRAM [ARG...]\n");
        return 2;
    }
    if (!ownMountNamespace())
        return cannot("no mount namespace of its own");
    // Private first, so that the bind below stays in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return cannot("cannot make the mounts private");
    if (::mount(argv[1], "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return cannot("cannot put the file over /etc/hosts");
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "with_hosts_file: %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
