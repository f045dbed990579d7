#pragma once

#include <cstddef>

namespace vantrope {

// Moves count bytes waiting in a pipe to the file at its offset: by splice, inside the kernel,
// until the file refuses that (a file in append mode, a file system without splice support);
// then, and in later calls, through a buffer. spliceRefused carries the refusal between calls.
// Returns the bytes moved: count, or fewer when the file failed, with the errno in error.
std::size_t movePipeToFile(int pipeRead, int fd, std::size_t count, bool& spliceRefused,
                           int& error);

} // namespace vantrope
