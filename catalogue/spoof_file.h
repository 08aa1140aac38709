#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include "base/fd.h"
#include "catalogue/catalogue.h"
#include "catalogue/spoof_text.h"
#include "catalogue/string_list.h"

namespace quillo {

// The name of the spoof file, relative to the working directory at each read and write.
inline const std::string kSpoofFileName = "spoofs.txt";

enum class LoadOutcome {
    Missing,     // no file of that name (a folder does not count)
    Complete,    // every line was read and appended
    Shortened,   // the same, but data followed a byte 26, which ends it: that data is left out
    Incomplete,  // reading stopped early; the entries appended before the failure stay
};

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

// Whether two identities are of one file, unchanged: the same device, inode and type, and for
// a plain file the same size and times to the nanosecond.
bool sameSpoofFile(const SpoofFileIdentity& a, const SpoofFileIdentity& b);

// Whether the file at `path` holds exactly the text of `catalogue` (see spoofFileText), without
// making it.
bool spoofFileHolds(const std::string& path, const Catalogue& catalogue);

// Reads the spoof file and hands each entry to `append`, in file order. An exception from
// `append` stops the reading, like a failed read does. `read`, when given, receives what was
// found.
LoadOutcome loadSpoofFile(const std::string& path, const std::function<void(SpoofLine&&)>& append,
                          SpoofFileIdentity* read = nullptr);

// Whether the spoof file no longer holds what `known` describes: it appeared, or its bytes
// changed (its device, inode and times where the bytes were not read in full). A file saved
// again with the same bytes is unchanged; so is one that is gone: nothing of it is left. The
// bytes are read back only when the file's identity is not `known`'s any more.
bool spoofFileChangedSince(const std::string& path, const SpoofFileIdentity& known);

// Takes the lock that lets one save at a time check and replace the spoof file in its folder
// (flock on the folder), waiting up to `wait` for a save that holds it. Raises when the wait
// runs out; where the folder cannot be opened or locked, saves go unlocked, as before.
Fd lockSpoofFolder(const std::string& path, std::chrono::milliseconds wait);

// The text of the spoof file for the whole catalogue: each entry's line, then CR LF. The lines
// are made in `scratch` (emptied first), the list that holds them while the file is written.
std::string spoofFileText(const Catalogue& catalogue, StrictList& scratch);

// Replaces the spoof file's content with `text`, crash-safely: the text goes to a temporary
// file in the same folder, is flushed to disk, and is then renamed over the file. On any
// failure the old file is left whole and no temporary file stays behind.
//
// A symbolic link is followed and stays a link, where the kernel's rule for links in shared
// folders (protected_symlinks) would follow it: the link is this user's, or its folder is not
// both sticky and writable by all, or the link's owner owns that folder. Another user's link
// in /tmp, say, is refused. The file keeps its permission bits. With
// `keepBackup`, the old file is first kept beside it under a new name (spoofs.txt.bak, then
// .bak2, ...), never over an earlier backup; that name is returned.
//
// Raises "Cannot create file <path>" when the file cannot be written or replaced, and
// "Stream write error" when the text cannot be written out in full. `written`, when given,
// receives the identity of the new file.
std::string writeSpoofFile(const std::string& path, const std::string& text, bool keepBackup,
                           SpoofFileIdentity* written = nullptr);

}  // namespace quillo
