/*
 * Records what stands at the spoof file's path (type, device, inode, size, and modification and
 * status change times) and decides at save time whether another program changed it.
 * spoofFileIdentity and spoofFileIdentityOf fill an identity from stat with hashKnown left false,
 * and the writer then adds the hash of the text it wrote. spoofFileChangedSince compares
 * identities and size first, and reads the bytes back to compare hashes only when those differ but
 * a hash is known.
 */
#include "catalogue/spoof_file_identity.h"

#include <fcntl.h>

#include <functional>
#include <new>

#include "base/fd.h"
#include "base/fd_io.h"

namespace quillo {
namespace {

constexpr size_t kHashBlock = 64 * 1024;

// Folds one block into the running hash: the block's std::hash is XORed in, and the result is
// multiplied by a fixed odd constant.
size_t addBlock(size_t hash, std::string_view block) {
    return (hash ^ std::hash<std::string_view>()(block)) * 1099511628211u;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

void SpoofTextHash::add(std::string_view bytes) {
    // Precondition: `bytes` begins with everything given before and is no shorter. Only whole 64
    // KiB blocks past hashed_ are taken, and the tail waits for finish(). With 150000 bytes, the
    // blocks at 0 and 65536 are hashed and hashed_ ends at 131072.
    for (; bytes.size() - hashed_ >= kHashBlock; hashed_ += kHashBlock)
        hash_ = addBlock(hash_, bytes.substr(hashed_, kHashBlock));
}

size_t SpoofTextHash::finish(std::string_view bytes) {
    add(bytes);
    // The tail shorter than a block (18928 bytes in that example) is hashed last. A block-aligned
    // text adds nothing more here, and an empty one hashes to 0.
    if (hashed_ < bytes.size()) hash_ = addBlock(hash_, bytes.substr(hashed_));
    hashed_ = bytes.size();
    return hash_;
}

size_t spoofTextHash(std::string_view bytes) { return SpoofTextHash().finish(bytes); }

SpoofFileIdentity spoofFileIdentityOf(const struct stat& st) {
    SpoofFileIdentity identity;
    identity.exists = true;
    identity.type = st.st_mode & S_IFMT;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modified = st.st_mtim;
    identity.changed = st.st_ctim;
    return identity;
}

SpoofFileIdentity spoofFileIdentity(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? spoofFileIdentityOf(st) : SpoofFileIdentity();
}

bool sameSpoofFile(const SpoofFileIdentity& a, const SpoofFileIdentity& b) {
    if (a.exists != b.exists || a.type != b.type || a.device != b.device || a.inode != b.inode)
        return false;
    return !S_ISREG(a.type) ||
           (a.size == b.size && sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed));
}

bool spoofFileChangedSince(const std::string& path, const SpoofFileIdentity& known) {
    struct stat st;
    // A path that is gone, or that holds something other than a plain file, counts as unchanged,
    // since none of its bytes can be lost.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const SpoofFileIdentity now = spoofFileIdentityOf(st);
    // The status change time moves with every write, and no program can set it back.
    if (sameSpoofFile(now, known)) return false;
    // A file where none was known, or one of another size, has changed, and no read is needed to
    // tell.
    if (!known.exists || st.st_size != known.size) return true;
    // The bytes decide where they are known: a file only touched, or saved again unchanged,
    // has lost nothing.
    if (!known.hashKnown) return true;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    std::string bytes;
    try {
        // When the buffer for the whole file cannot be had, or the read fails, the file is taken
        // as changed, so the save keeps a backup of it.
        bytes.reserve(static_cast<size_t>(st.st_size));  // one allocation, no copies
    } catch (const std::bad_alloc&) {
        return true;
    }
    if (!fd.ok() || !readAll(fd.get(), bytes)) return true;
    return spoofTextHash(bytes) != known.contentHash;
}

}  // namespace quillo
