#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/fd.h"

namespace quillo {

// The folder part of `path` ("." when it has none) and its last name.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// Whether `entry` is the name of a temporary file made to replace `name`:
// ".<name>.<process id>.<six letters or digits>". The process id only tells a reader whose it
// was; a save in another PID namespace has an id that means nothing here.
bool isTemporaryNameOf(std::string_view entry, std::string_view name);

// A new file that is to take the place of `name` in a folder: it is written under a temporary
// name beside it and renamed over `name` once it is whole and on disk, so that `name` holds
// the old bytes or the new ones, never a part. The rename replaces whatever is at `name`,
// a symbolic link too: a link there is never followed. A caller that writes through a link
// resolves it first. A replacement given up before its rename removes its temporary file.
class FileReplacement {
public:
    // Makes the temporary file in `folder`, a descriptor the caller keeps open until the
    // rename: a new file (O_EXCL, O_NOFOLLOW) with `mode`, which the umask narrows. Empty, with
    // errno set, when it cannot be made.
    static std::optional<FileReplacement> create(int folder, const std::string& name, mode_t mode);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // The temporary file, open for writing until flush().
    int fd() const { return file_.get(); }
    const std::string& temporaryName() const { return temporary_; }

    bool write(std::string_view bytes);
    // Puts the bytes on disk and closes the file; false when either fails.
    bool flush();
    // Renames the temporary file over `name`; from then on it is the file.
    bool rename();

private:
    FileReplacement(int folder, std::string name, std::string temporary, Fd file)
        : folder_(folder),
          name_(std::move(name)),
          temporary_(std::move(temporary)),
          file_(std::move(file)) {}

    int folder_;
    std::string name_;
    std::string temporary_;  // empty once renamed, or moved from
    Fd file_;
};

// Where replaceFile stopped: at making the temporary file, or at writing it, flushing it or
// renaming it; `error` is the errno then.
struct ReplaceFailure {
    enum class Step { Creating, Writing } step;
    int error;
};

// Replaces `name` in `folder` with a file of `bytes`, whole or not at all (see FileReplacement).
std::optional<ReplaceFailure> replaceFile(int folder, const std::string& name,
                                          std::string_view bytes, mode_t mode);

// The same with the bytes made a piece at a time, for a file too large to hold whole: `write`
// hands each piece to `put` in order, and returns false to give up (with errno set); so does
// `put` once a piece could not be written.
using PutBytes = std::function<bool(std::string_view)>;
std::optional<ReplaceFailure> replaceFileInPieces(int folder, const std::string& name,
                                                  const std::function<bool(const PutBytes&)>& write,
                                                  mode_t mode);

}  // namespace quillo
