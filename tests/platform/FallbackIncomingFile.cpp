// An IncomingFile in a process of its own, made where the file system takes no unnamed files:
// the receiver of another program writing into the same folder. Prints "ready NAME" with the
// hidden name it is written under, then waits for a line: a name to publish it beside any file
// of that name (printing the name taken), or nothing to end unpublished.
#include "platform/IncomingFile.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace {

// openat with O_TMPFILE fails as it does on FAT or a network file system.
bool refuseUnnamedFiles()
{
    constexpr unsigned kUnnamed = O_TMPFILE & ~O_DIRECTORY;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        // The flags' low word, which holds O_TMPFILE on the little-endian machines we build on.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamed, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || !refuseUnnamedFiles())
        return 2;
    vantrope::IncomingFile file(argv[1]);
    const std::string content = argv[2];
    int error = 0;
    if (!file.write(content.data(), content.size(), error))
        return 1;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".vantrope-"))
            std::cout << "ready " << name << std::endl;
    }
    std::string name;
    if (!std::getline(std::cin, name) || name.empty())
        return 0;
    const std::string taken = file.publishNumbered(name, error);
    std::cout << (taken.empty() ? "error" : taken) << std::endl;
    return taken.empty() ? 1 : 0;
}
