/*
 * Writes a file whole or not at all: create opens a fresh temporary file beside the target, write
 * fills it, flush puts it on disk and closes it, and rename moves it over the target. Until that
 * rename succeeds the destructor unlinks the temporary name, so every path that stops early
 * removes the partial file. replaceFile and replaceFileInPieces run these steps in that order and
 * report which one failed, with its errno.
 */
#include "base/file_replace.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "base/fd_io.h"

namespace quillo {
namespace {

constexpr size_t kRandomLetters = 6;
// Tries at a free temporary name before giving up (each name is random).
constexpr int kTemporaryNameTries = 100;

// For name "a.txt" and pid 4242 this gives ".a.txt.4242." and then six random letters or digits;
// taking the size minus one keeps the array's closing NUL from ever being drawn.
std::string temporaryNameFor(const std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".";
    for (size_t i = 0; i < kRandomLetters; ++i)
        temporary += kLetters[g_random_int_range(0, static_cast<gint32>(sizeof kLetters - 1))];
    return temporary;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For name "a", ".a.17.abc123" passes, while ".a.0.abc123" (an all-zero id) and ".a.17.abc12"
// (five letters) fail; the size check comes first so that the index of the second dot is in range.
bool isTemporaryNameOf(std::string_view entry, std::string_view name) {
    if (entry.size() < name.size() + 2 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
        entry[name.size() + 1] != '.')
        return false;
    entry.remove_prefix(name.size() + 2);
    size_t digits = 0;
    while (digits < entry.size() && g_ascii_isdigit(entry[digits])) ++digits;
    if (digits == 0 || entry.substr(0, digits).find_first_not_of('0') == std::string_view::npos)
        return false;  // no process has id 0
    entry.remove_prefix(digits);
    if (entry.size() != kRandomLetters + 1 || entry[0] != '.') return false;
    for (char c : entry.substr(1))
        if (!g_ascii_isalnum(c)) return false;
    return true;
}

// Only EEXIST, a random name already taken, leads to another try with a new name; any other open
// error ends at once, and after the last try errno is still EEXIST from that open.
std::optional<FileReplacement> FileReplacement::create(int folder, const std::string& name,
                                                       mode_t mode) {
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return std::nullopt;
    }
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        std::string temporary = temporaryNameFor(name);
        // O_EXCL: never an existing file, nor a link, at that name.
        Fd file(::openat(folder, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.ok()) return FileReplacement(folder, name, std::move(temporary), std::move(file));
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;  // errno is EEXIST
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)) {
    // Clearing it keeps the moved-from object's destructor from unlinking the file that this one
    // now owns.
    other.temporary_.clear();
}

FileReplacement::~FileReplacement() {
    if (temporary_.empty()) return;
    const int error = errno;  // the caller's message names the failure, not this clean-up's
    ::unlinkat(folder_, temporary_.c_str(), 0);
    errno = error;
}

bool FileReplacement::write(std::string_view bytes) { return writeAll(file_.get(), bytes); }

// A failed fsync still closes the descriptor but keeps fsync's errno for the caller; otherwise
// close's own result is returned, since a deferred write error may show only there.
bool FileReplacement::flush() {
    if (::fsync(file_.get()) != 0) {
        const int error = errno;
        file_.reset();
        errno = error;
        return false;
    }
    return file_.close();
}

bool FileReplacement::rename() {
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) return false;
    temporary_.clear();
    return true;
}

std::optional<ReplaceFailure> replaceFile(int folder, const std::string& name,
                                          std::string_view bytes, mode_t mode) {
    std::optional<FileReplacement> file = FileReplacement::create(folder, name, mode);
    if (!file) return ReplaceFailure{ReplaceFailure::Step::Creating, errno};
    if (!file->write(bytes) || !file->flush() || !file->rename())
        return ReplaceFailure{ReplaceFailure::Step::Writing, errno};
    return std::nullopt;
}

std::optional<ReplaceFailure> replaceFileInPieces(int folder, const std::string& name,
                                                  const std::function<bool(const PutBytes&)>& write,
                                                  mode_t mode) {
    std::optional<FileReplacement> file = FileReplacement::create(folder, name, mode);
    if (!file) return ReplaceFailure{ReplaceFailure::Step::Creating, errno};
    const PutBytes put = [&file](std::string_view bytes) { return file->write(bytes); };
    // Cleared so that a `write` that gives up without setting errno is reported as EIO instead of
    // as no error.
    errno = 0;
    if (!write(put) || !file->flush() || !file->rename())
        return ReplaceFailure{ReplaceFailure::Step::Writing, errno ? errno : EIO};
    return std::nullopt;
}

}  // namespace quillo
