#pragma once

#include <chrono>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/spoof_file.h"
#include "catalogue/string_list.h"

namespace quillo {

// What one run knows of its spoof file, and the rules of reading it and writing it back: the
// main window calls load() at its first activation and save() at each close, and shows the
// message each returns (empty: none). A save that fails raises the error to show instead,
// and has changed nothing.
//
// The run remembers which file it read (or last wrote), so that a close
// - writes nothing when the file is still that one and already holds the text to write;
// - keeps the file under the next free backup name when another program changed it since,
//   and says so; and once after a load that could not keep all of the file;
// - checks and writes under a lock on the folder, so two runs closing at once take turns.
class SpoofFileKeeper {
public:
    explicit SpoofFileKeeper(std::string path = kSpoofFileName) : path_(std::move(path)) {}

    // Appends the file's entries to `catalogue` in one step.
    std::string load(Catalogue& catalogue);
    // Writes `catalogue` when there is something to write; `scratch` holds its lines meanwhile.
    std::string save(const Catalogue& catalogue, StrictList& scratch);

#ifdef QUILLO_TEST_HOOKS
    // How long a save waits for another one in the same folder before it gives up.
    void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
#endif

private:
    bool holdsAlready(const Catalogue& catalogue) const;
    bool nothingToLose(const std::string& text) const;

    std::string path_;
    bool read_ = false;        // nothing is written for a run that never read the file
    bool backupOwed_ = false;  // the load kept less than the file held
    SpoofFileIdentity known_;  // what was read, or last written, by this run
    std::chrono::milliseconds lockWait_{std::chrono::seconds(20)};
};

}  // namespace quillo
