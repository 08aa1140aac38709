#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/spoof_text.h"
#include "catalogue/string_list.h"

namespace quillo {

// The name of the spoof file, relative to the working directory at each read and write.
inline const std::string kSpoofFileName = "spoofs.txt";

enum class LoadOutcome {
    Missing,     // no file of that name (a folder does not count)
    Complete,    // every line was read and appended
    Incomplete,  // reading stopped early; the entries appended before the failure stay
};

// Which spoof file a run read (or found missing) or last wrote, to tell at the next save
// whether another program has changed it since.
struct SpoofFileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool hashKnown = false;  // false when the bytes could not be read in full
    size_t contentHash = 0;
};

// Reads the spoof file and hands each entry to `append`, in file order. An exception from
// `append` stops the reading, like a failed read does. `read`, when given, receives what was
// found.
LoadOutcome loadSpoofFile(const std::string& path, const std::function<void(SpoofLine&&)>& append,
                          SpoofFileIdentity* read = nullptr);

// Whether the spoof file no longer holds what `known` describes: it appeared, or its bytes
// changed (its device, inode and times where the bytes were not read in full). A file saved
// again with the same bytes is unchanged; so is one that is gone: nothing of it is left.
bool spoofFileChangedSince(const std::string& path, const SpoofFileIdentity& known);

// The text of the spoof file for the whole catalogue: each entry's line, then CR LF. The lines
// are made in `scratch` (emptied first), the list that holds them while the file is written.
std::string spoofFileText(const Catalogue& catalogue, StrictList& scratch);

// Replaces the spoof file's content with `text`, crash-safely: the text goes to a temporary
// file in the same folder, is flushed to disk, and is then renamed over the file. On any
// failure the old file is left whole and no temporary file stays behind.
//
// A symbolic link is followed and stays a link; the file keeps its permission bits. With
// `keepBackup`, the old file is first kept beside it under a new name (spoofs.txt.bak, then
// .bak2, ...), never over an earlier backup; that name is returned.
//
// Raises "Cannot create file <path>" when the file cannot be written or replaced, and
// "Stream write error" when the text cannot be written out in full. `written`, when given,
// receives the identity of the new file.
std::string writeSpoofFile(const std::string& path, const std::string& text, bool keepBackup,
                           SpoofFileIdentity* written = nullptr);

}  // namespace quillo
