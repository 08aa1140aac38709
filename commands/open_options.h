#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/command_arguments.h"

namespace quillo::commands {

// `quillo open`'s words, read. Their names and words are openCommandWords()'s.
struct OpenOptions {
    bool help = false;
    std::string referrer;  // as given; none is an empty one, as for an entry with no referrer
    std::string url;       // as given; empty opens an empty window
};

// The one table of `quillo open`'s options: readOpenOptions reads by it, `quillo --help` prints
// it and the manual page is written from it (dist/manual_page.cpp).
const CommandWords& openCommandWords();

// The command's words after "open"; `error` receives the message for the user when they are
// not usable. With --help, nothing else is required.
std::optional<OpenOptions> readOpenOptions(const std::vector<std::string>& words,
                                           std::string& error);

}  // namespace quillo::commands
