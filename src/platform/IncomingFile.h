#pragma once

#include "UniqueFd.h"

#include <cstddef>
#include <string>

namespace vantrope {

// A file being received into a folder. It is written without a name (O_TMPFILE), or under a
// hidden temporary name where the file system cannot do that, so nothing shows under its real
// name until it is complete; then one rename puts it there, replacing an existing file (or a
// link) of that name in one step and never writing through it. Discarded unless published or
// kept.
class IncomingFile
{
public:
    // Creates the file in folder; raises std::system_error with the system's reason.
    explicit IncomingFile(const std::string& folder);
    ~IncomingFile();
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;

    // 0 when a received file could be put under name in the folder, else the errno that would
    // stop it (a name too long for the file system, a folder of that name).
    static int checkName(const std::string& folder, const std::string& name);

    // Writes all bytes, or as many as fit before an error: false with the errno in error.
    bool write(const char* bytes, std::size_t size, int& error);
    // Moves count bytes waiting in the pipe into the file, in the kernel where the file system
    // can; otherwise through a buffer. As write.
    bool writeFromPipe(int pipeRead, std::size_t count, int& error);
    // Bytes written so far.
    long long size() const { return size_; }

    // Puts the file under name: 0, or the errno that stopped it (the file stays unpublished).
    int publish(const std::string& name);
    // Keeps an incomplete file as name + ".part", or under a hidden name where that name cannot
    // be made. Returns the name it is kept under, empty when it could not be kept.
    std::string keepPart(const std::string& name);

private:
    // A hidden name that is free in the folder, with the suffix.
    std::string freeHiddenName(const char* suffix) const;
    // Gives the unnamed file the hidden name; 0 or errno.
    int linkHidden(const std::string& hidden);
    // Moves the file to name; 0 or errno.
    int moveTo(const std::string& name);

    UniqueFd folder_;
    UniqueFd fd_;
    std::string hiddenName_; // empty while the file has no name
    bool settled_ = false;   // published or kept
    bool spliceRefused_ = false;
    long long size_ = 0;
};

} // namespace vantrope
