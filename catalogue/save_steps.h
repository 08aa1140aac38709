#pragma once

namespace quillo {

// The steps of a save of the spoof file, in the order they happen.
enum class SaveStep {
    WaitingForLock,    // another save in the folder holds the lock; this one waits for it
    Locked,            // this save holds the folder's lock, before it checks for a change
    TemporaryCreated,  // the temporary file exists beside the spoof file, still empty
    TextWritten,       // the whole text is in it
    Flushed,           // it is on disk
    BackupKept,        // the old file has a backup name too (only when a backup is asked for)
    Renamed,           // it has replaced the spoof file
    FolderFlushed,     // the rename is on disk
};

#ifdef QUILLO_TEST_HOOKS
// Tests stop a save at a chosen step through this (to kill it there, for instance). Only a build
// with the tests has it (see the root CMakeLists.txt); left unset, a save calls nothing.
using SaveStepObserver = void (*)(SaveStep);
void setSaveStepObserver(SaveStepObserver observer);
// Told by a save at each step it reaches; tells the observer.
void reachedSaveStep(SaveStep step);
#else
inline void reachedSaveStep(SaveStep) {}
#endif

}  // namespace quillo
