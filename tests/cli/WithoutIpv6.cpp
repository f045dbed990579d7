// Runs a program as on a system without IPv6, as the kernel shows one booted with
// ipv6.disable=1: every IPv6 socket() fails with EAFNOSUPPORT. (Turning IPv6 off with the
// disable_ipv6 sysctls is not the same: IPv6 sockets are still made and bound there.)
//   without_ipv6 PROGRAM [ARG...]
// Ends with status 77 and the reason on stderr where the filter cannot be set.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool refuseIpv6Sockets()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        // The family's low word, on the little-endian machines we build on.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The filter stays with the program through exec.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: without_ipv6 PROGRAM [ARG...]\n");
        return 2;
    }
    if (!refuseIpv6Sockets()) {
        std::fprintf(stderr, "without_ipv6: no seccomp filter: %s\n", std::strerror(errno));
        return 77;
    }
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "without_ipv6: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
