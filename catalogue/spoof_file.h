#pragma once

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

// Reads the spoof file and hands each entry to `append`, in file order. An exception from
// `append` stops the reading, like a failed read does.
LoadOutcome loadSpoofFile(const std::string& path, const std::function<void(SpoofLine&&)>& append);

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
// "Stream write error" when the text cannot be written out in full.
std::string writeSpoofFile(const std::string& path, const std::string& text, bool keepBackup);

}  // namespace quillo
