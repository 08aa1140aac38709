#include "catalogue/spoof_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "base/fd.h"
#include "base/fd_io.h"

namespace quillo {
namespace {

constexpr char kEndOfData = 26;  // ends the data on reading, as in spoof_text.cpp
constexpr size_t kCompareBlock = 64 * 1024;

// The size of the catalogue's text: each entry's line, two separators and CR LF.
size_t spoofFileSize(const Catalogue& catalogue) {
    size_t size = 0;
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        size += description.size() + target.size() + referrer.size() + 4;
    });
    return size;
}

// Compares what a file holds, from its start, with pieces of text given in turn.
class FileMatcher {
public:
    explicit FileMatcher(int fd) : fd_(fd) {}

    // Whether the file's next bytes are `piece`, and all before it matched too.
    bool match(std::string_view piece) {
        while (same_ && !piece.empty()) {
            if (at_ == held_ && !refill()) return same_ = false;
            const size_t n = std::min(piece.size(), held_ - at_);
            same_ = std::memcmp(buffer_ + at_, piece.data(), n) == 0;
            at_ += n;
            piece.remove_prefix(n);
        }
        return same_;
    }
    // Whether everything matched and the file holds nothing more.
    bool matchedWhole() { return same_ && at_ == held_ && !refill(); }

private:
    bool refill() {
        const ssize_t n = readSome(fd_, buffer_, sizeof buffer_);
        held_ = n > 0 ? static_cast<size_t>(n) : 0;
        at_ = 0;
        return n > 0;
    }

    int fd_;
    char buffer_[kCompareBlock];
    size_t held_ = 0;
    size_t at_ = 0;
    bool same_ = true;
};

}  // namespace

bool spoofFileHolds(const std::string& path, const Catalogue& catalogue) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Most changes change the size, which is known without reading.
    if (static_cast<size_t>(st.st_size) != spoofFileSize(catalogue)) return false;
    // The text is compared as it would be made, without making it.
    FileMatcher file(fd.get());
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        (void)(file.match(description) && file.match(";") && file.match(target) &&
               file.match(";") && file.match(referrer) && file.match("\r\n"));
    });
    return file.matchedWhole();
}

LoadOutcome loadSpoofFile(const std::string& path, const std::function<void(SpoofLine&&)>& append,
                          SpoofFileIdentity* read, LineEnds ends) {
    SpoofFileIdentity unused;
    SpoofFileIdentity& found = read ? *read : unused;
    found = SpoofFileIdentity();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // Only a name that is not there at all counts as missing; anything else that stops
        // stat (a loop of links, no permission on the way) is a file we could not read.
        return errno == ENOENT || errno == ENOTDIR ? LoadOutcome::Missing : LoadOutcome::Incomplete;
    }
    if (S_ISDIR(st.st_mode)) {
        found = spoofFileIdentityOf(st);
        return LoadOutcome::Missing;
    }

    // O_NONBLOCK so that a FIFO of that name cannot hang the start; it is then refused below.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        found = spoofFileIdentityOf(st);
        return LoadOutcome::Incomplete;
    }
    found = spoofFileIdentityOf(st);

    std::string data;
    bool readWhole;
    SpoofTextHash hash;
    try {
        data.reserve(static_cast<size_t>(st.st_size));
        readWhole = readAll(fd.get(), data, [&](std::string_view read) { hash.add(read); });
    } catch (const std::bad_alloc&) {
        return LoadOutcome::Incomplete;
    }
    fd.close();
    if (readWhole) {
        found.hashKnown = true;
        found.contentHash = hash.finish(data);
    }
    // A read that failed part-way appends only the lines it read to their end.
    if (!readWhole) {
        size_t lastEnd = data.find_last_of(ends == LineEnds::SpoofFile ? "\r" : "\r\n");
        data.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }

    try {
        forEachSpoofLine(data, append, ends);
    } catch (const std::exception&) {
        return LoadOutcome::Incomplete;
    }
    if (!readWhole) return LoadOutcome::Incomplete;
    const size_t endOfData = data.find(kEndOfData);
    return endOfData != std::string::npos && endOfData + 1 < data.size() ? LoadOutcome::Shortened
                                                                         : LoadOutcome::Complete;
}

std::string spoofFileText(const Catalogue& catalogue, StrictList& scratch) {
    scratch.clear();
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        scratch.append(joinSpoofLine(description, target, referrer));
    });
    // The text is made from the catalogue again, in one string of its size.
    std::string text;
    text.reserve(spoofFileSize(catalogue));
    catalogue.forEachEntry([&](const std::string& description, const std::string& target,
                               const std::string& referrer) {
        text.append(description).append(1, ';').append(target).append(1, ';').append(referrer);
        text.append("\r\n");
    });
    return text;
}

}  // namespace quillo
