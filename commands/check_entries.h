#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/spoof_text.h"

namespace quillo::commands {

// One entry to check, with its target and header built as the Spoof button builds them.
struct CheckEntry {
    std::string description;
    std::string target;    // as the browser gets it; as in the file when refused
    std::string referrer;  // the Referer's value, exactly as sent
    // Why the entry cannot be loaded (a line break, a target that is no web address, see
    // webTargetProblem); empty otherwise.
    std::string refusal;
};

// The entries of the spoof file at `path`, read as the main window reads spoofs.txt but with its
// lines ending by `ends` (and never written). `error` receives the message when the file is
// missing, cannot be read in full, or holds no entry.
std::optional<std::vector<SpoofLine>> readCheckFile(const std::string& path, std::string& error,
                                                    LineEnds ends = LineEnds::SpoofFile);

// The entries whose description is one of `descriptions`, in file order; every entry when
// there are none. A description that no entry has is an error, so a mistyped name is never
// passed over.
std::optional<std::vector<SpoofLine>> pickEntries(const std::vector<SpoofLine>& all,
                                                  const std::vector<std::string>& descriptions,
                                                  std::string& error);

CheckEntry prepareCheckEntry(const SpoofLine& line);

}  // namespace quillo::commands
