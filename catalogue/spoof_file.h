#pragma once

// spoofs.txt: its text and its load here. Its identity, its safe replace with the backups, and
// its folder's lock and link rule have headers of their own, which the callers get through
// this one.

#include <functional>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/spoof_file_identity.h"
#include "catalogue/spoof_file_replace.h"
#include "catalogue/spoof_folder.h"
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

// Whether the file at `path` holds exactly the text of `catalogue` (see spoofFileText), without
// making it.
bool spoofFileHolds(const std::string& path, const Catalogue& catalogue);

// Reads the spoof file and hands each entry to `append`, in file order, its lines ending by
// `ends`. An exception from `append` stops the reading, like a failed read does. `read`, when
// given, receives what was found.
LoadOutcome loadSpoofFile(const std::string& path, const std::function<void(SpoofLine&&)>& append,
                          SpoofFileIdentity* read = nullptr, LineEnds ends = LineEnds::SpoofFile);

// The text of the spoof file for the whole catalogue: each entry's line, then CR LF. The lines
// are made in `scratch` (emptied first), the list that holds them while the file is written.
std::string spoofFileText(const Catalogue& catalogue, StrictList& scratch);

}  // namespace quillo
