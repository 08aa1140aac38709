#include "catalogue/spoof_file_keeper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "catalogue/description_list.h"
#include "catalogue/list_error.h"

namespace quillo {
namespace {

// `path` from the root. getcwd with no buffer of its own works beyond PATH_MAX (glibc then
// walks up the folders itself), where a fixed buffer of that size, like Qt's, comes back empty.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder) return path;
    const std::string relative = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    const std::string root = folder.get();
    return root == "/" ? root + relative : root + "/" + relative;
}

}  // namespace

std::string SpoofFileKeeper::load(Catalogue& catalogue) {
    // The entries go to the lists in one step, so a view of the descriptions hears of one change.
    std::vector<std::string> descriptions, targets, referrers;
    bool descriptionCut = false;
    LoadOutcome outcome = loadSpoofFile(
        path_,
        [&](SpoofLine&& line) {
            descriptionCut = descriptionCut || line.description.size() > kMaxDescriptionBytes;
            descriptions.push_back(std::move(line.description));
            targets.push_back(std::move(line.target));
            referrers.push_back(std::move(line.referrer));
        },
        &known_);
    try {
        catalogue.appendEntries(std::move(descriptions), std::move(targets), std::move(referrers));
    } catch (const std::exception&) {
        outcome = LoadOutcome::Incomplete;
    }
    read_ = true;
    // What the catalogue lacks of the file would be gone after the first save: that save
    // keeps the file as a backup first.
    backupOwed_ =
        outcome == LoadOutcome::Incomplete || outcome == LoadOutcome::Shortened || descriptionCut;
    switch (outcome) {
        case LoadOutcome::Missing:
            return "No Spoofs.txt found";
        case LoadOutcome::Incomplete:
            return "Your Spoof.txt has errors";
        case LoadOutcome::Complete:
        case LoadOutcome::Shortened:
            break;
    }
    return {};
}

std::string SpoofFileKeeper::save(const Catalogue& catalogue, StrictList& scratch) {
    // A run that never read the file has nothing of it: writing would empty it.
    if (!read_) return {};
    // Nothing to write, so nothing that could fail: a file this run may not replace (read
    // only, in a closed folder, a folder or a FIFO of that name) keeps no one from closing.
    if (holdsAlready(catalogue)) return {};
    const std::string text = spoofFileText(catalogue, scratch);

    // From the check to the rename, one save at a time in this folder: a second run closing
    // meanwhile waits, then finds this run's file as a change to keep.
    const Fd folderLock = lockSpoofFolder(path_, lockWait_);
    const bool changedElsewhere = spoofFileChangedSince(path_, known_);
    std::string backup;
    try {
        backup = writeSpoofFile(path_, text, changedElsewhere || backupOwed_, &known_);
    } catch (const QuilloError&) {
        if (nothingToLose(text)) return {};
        throw;
    }
    backupOwed_ = false;
    if (backup.empty() || !changedElsewhere) return {};
    return "spoofs.txt was changed by another program while Quillo was open. What it held was "
           "kept as " +
           absolutePath(backup) + ".";
}

// The file is the one this run read or last wrote, and holds the catalogue's text byte for
// byte. Something else than a file there holds no text.
bool SpoofFileKeeper::holdsAlready(const Catalogue& catalogue) const {
    const SpoofFileIdentity now = spoofFileIdentity(path_);
    if (!known_.exists || !sameSpoofFile(now, known_)) return false;
    if (!S_ISREG(now.type)) return catalogue.count() == 0;
    return spoofFileHolds(path_, catalogue);
}

// The run found no file and has nothing to put in one, and there is still none: a new empty
// file that cannot be made loses nothing.
bool SpoofFileKeeper::nothingToLose(const std::string& text) const {
    return text.empty() && !known_.exists && !spoofFileIdentity(path_).exists;
}

}  // namespace quillo
