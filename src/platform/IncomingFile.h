#pragma once

#include "platform/FileIdentity.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// A file being received into a folder. It is written without a name (O_TMPFILE), or under a
// hidden temporary name where the file system cannot do that, so nothing shows under its real
// name until it is complete; then one rename or link puts it there, never writing through a file
// (or a link) of that name. Discarded unless published or kept.
//
// While it has a hidden temporary name it holds an exclusive flock on it, so that
// removeLeftovers, in this process or another, tells it from one that a crash left behind.
class IncomingFile
{
public:
    // Creates the file in folder; raises std::system_error with the system's reason.
    explicit IncomingFile(const std::string& folder);
    // In the open folder folderFd (a copy of it is kept); name is what errors are told with.
    IncomingFile(int folderFd, const std::string& name);
    ~IncomingFile();
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;

    // 0 when a received file could be put under name in the folder, else the errno that would
    // stop it (a name too long for the file system, a folder of that name).
    static int checkName(const std::string& folder, const std::string& name);
    static int checkName(int folderFd, const std::string& name);
    // As above, with the folder's fpathconf(_PC_NAME_MAX) measured already.
    static int checkName(int folderFd, const std::string& name, long nameMax);

    // Writes all bytes, or as many as fit before an error: false with the errno in error.
    bool write(const char* bytes, std::size_t size, int& error);
    // Moves count bytes waiting in the pipe into the file, in the kernel where the file system
    // can; otherwise through a buffer. As write.
    bool writeFromPipe(int pipeRead, std::size_t count, int& error);
    // Bytes written so far.
    long long size() const { return size_; }
    // The open file, for measuring its file system.
    int fd() const { return fd_.get(); }

    // Puts the file under name, replacing a file of that name in one step: 0, or the errno that
    // stopped it (the file stays unpublished).
    int publish(const std::string& name);
    // Puts the file under name only while no entry has that name: 0, EEXIST, or another errno.
    int publishNew(const std::string& name);
    // Puts the file under the first free numberedName of name, replacing nothing. Returns the
    // name taken, or empty with the errno in error.
    std::string publishNumbered(const std::string& name, int& error);
    // Keeps an incomplete file as name + ".part" where that is free, else under the first free
    // numbered form of it ("x (1).part"), else under a hidden name. replace names a file that
    // may be replaced instead (a stale part of the same transfer). Returns the name it is kept
    // under, empty when it could not be kept.
    std::string keepPart(const std::string& name, const std::string& replace = {});

    std::optional<FileIdentity> identity() const { return identityOf(fd_.get()); }

    // A hidden temporary file that no IncomingFile holds any more, removed from the folder.
    struct Leftover
    {
        std::string name;
        long long bytes = 0;
    };
    // Removes the hidden temporary files in folder that a receiver left when it ended without
    // cleaning up (a crash, a power cut). Files that a live IncomingFile holds stay.
    static std::vector<Leftover> removeLeftovers(const std::string& folder);

private:
    void create(const std::string& folder);
    // A hidden name that is free in the folder, with the suffix.
    std::string freeHiddenName(const char* suffix) const;
    // Creates the file under a fresh hidden name and locks it: 0, EEXIST when the name was
    // taken (by another file, or by a sweep between creation and lock), or another errno.
    int createHidden();
    // Gives the unnamed file the name, replacing nothing; 0 or errno.
    int linkAs(const std::string& name);
    // Moves the file to name, replacing a file of that name; 0 or errno.
    int moveTo(const std::string& name);
    void settle(const std::string& name);

    UniqueFd folder_;
    UniqueFd fd_;
    std::string hiddenName_; // empty while the file has no name
    bool settled_ = false;   // published or kept
    bool spliceRefused_ = false;
    long long size_ = 0;
};

} // namespace vantrope
