#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace quillo {

// Which spoof file a run read (or found missing, or found to be something else than a file)
// or last wrote, to tell at the next save whether another program has changed it since.
struct SpoofFileIdentity {
    bool exists = false;
    mode_t type = 0;  // the S_IFMT bits
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};      // the status change time, which no program can set back
    bool hashKnown = false;  // false when the bytes could not be read in full
    size_t contentHash = 0;
};

// What is at `path` now (links followed), without its bytes.
SpoofFileIdentity spoofFileIdentity(const std::string& path);

// The identity of the file `st` describes, its bytes not known.
SpoofFileIdentity spoofFileIdentityOf(const struct stat& st);

// Whether two identities are of one file, unchanged: the same device, inode and type, and for
// a plain file the same size and times to the nanosecond.
bool sameSpoofFile(const SpoofFileIdentity& a, const SpoofFileIdentity& b);

// Whether the spoof file no longer holds what `known` describes: it appeared, or its bytes
// changed (its device, inode and times where the bytes were not read in full). A file saved
// again with the same bytes is unchanged; so is one that is gone: nothing of it is left. The
// bytes are read back only when the file's identity is not `known`'s any more.
bool spoofFileChangedSince(const std::string& path, const SpoofFileIdentity& known);

// The hash of a spoof file's bytes (SpoofFileIdentity::contentHash). It is taken block by
// block, so that a file can be hashed as it is read, each block while it is still in the
// cache, and a text in memory gives the same hash.
class SpoofTextHash {
public:
    // Hashes the whole blocks of `bytes` (all that was read so far) not hashed yet.
    void add(std::string_view bytes);
    // The hash of all of `bytes`, whose start add() was given.
    size_t finish(std::string_view bytes);

private:
    size_t hash_ = 0;
    size_t hashed_ = 0;
};

size_t spoofTextHash(std::string_view bytes);

}  // namespace quillo
