#pragma once

#include <string>

#include "catalogue/spoof_file_identity.h"

namespace quillo {

// Replaces the spoof file's content with `text`, crash-safely: the text goes to a temporary
// file in the same folder, is flushed to disk, and is then renamed over the file. On any
// failure the old file is left whole and no temporary file stays behind; the temporary files
// of saves that were killed are removed by the next save in that folder.
//
// A symbolic link is followed and stays a link, where the kernel's rule for links in shared
// folders would follow it (see followSpoofLinks). The file keeps its permission bits; a new
// one gets those the umask gives. With `keepBackup`, the old file is first kept beside it
// under a new name (spoofs.txt.bak, then .bak2, ...), never over an earlier backup; that name
// is returned.
//
// Raises "Cannot create file <path>" when the file cannot be written or replaced, and
// "Stream write error" when the text cannot be written out in full. `written`, when given,
// receives the identity of the new file.
std::string writeSpoofFile(const std::string& path, const std::string& text, bool keepBackup,
                           SpoofFileIdentity* written = nullptr);

}  // namespace quillo
