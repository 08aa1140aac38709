#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/fd.h"
#include "base/file_replace.h"

namespace quillo::commands {

// The folder `quillo check` writes its report into, held open from the start, so that every
// file lands in that very folder whatever happens to its path meanwhile.
class ReportFolder {
public:
    // Opens `path`, making it with mode 0700 when it is missing (and its missing parents as
    // `mkdir -p` does). An existing folder is used only when it is a real folder (not a link to
    // one) of this user's that nobody else may write to: a folder where another user could
    // plant links is refused. `error` receives the message, which names the folder.
    static std::optional<ReportFolder> open(const std::string& path, std::string& error);

    // Writes `bytes` as the file `name` of the folder: into a new temporary file (mode 0600)
    // that is flushed to disk and then renamed over `name` (see base/file_replace.h). A link of
    // that name is replaced, and its target is never opened. Returns the message when it could
    // not, empty when written.
    std::string write(const std::string& name, std::string_view bytes) const;
    // The same with the bytes made a piece at a time (see replaceFileInPieces).
    std::string writeInPieces(const std::string& name,
                              const std::function<bool(const PutBytes&)>& write) const;

    // A file of the folder that has no name (O_TMPFILE), for the check's own use while it
    // runs: it goes with its descriptor, however the check ends. Not open when the folder's
    // file system cannot make one.
    Fd unnamedFile() const;

    // Whether the open folder `other` is this very folder, by whatever path it was reached.
    bool isFolder(int other) const;

    // The path of the folder's file `name`, as the user gave the folder.
    std::string filePath(const std::string& name) const {
        return path_.empty() || path_.back() == '/' ? path_ + name : path_ + "/" + name;
    }

private:
    ReportFolder(Fd folder, std::string path)
        : folder_(std::move(folder)), path_(std::move(path)) {}

    Fd folder_;
    std::string path_;
};

}  // namespace quillo::commands
