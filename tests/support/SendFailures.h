#pragma once

#include "transfer/Sender.h"

namespace vantrope::test {

// A failed send of /home/u/a.txt to 127.0.0.1:5001, for the tests of its wording.
inline SendError sendFailure(SendError::Kind kind, int error, long long bytes = 0,
                             long long size = 0)
{
    FileTransfer transfer;
    transfer.bytes = bytes;
    transfer.size = size;
    return SendError(kind, "/home/u/a.txt", "127.0.0.1:5001", error, transfer);
}

} // namespace vantrope::test
