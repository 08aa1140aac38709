/*
 * Builds a test's own home folder and snapshots a folder's tree, so a test can compare it before
 * and after running a program.
 */
#include "tests/support/test_home.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillo::test {

void makeTestHome(const std::string& home) {
    std::filesystem::create_directories(home + "/Downloads");
    std::filesystem::create_directories(home + "/.config");
    // $HOME stays literal, as user-dirs.dirs expects, so the download folder follows whatever HOME
    // the program runs with.
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    for (const char* name : {"/important.txt", "/Downloads/important.txt"})
        std::ofstream(home + name) << "precious\n";
}

std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    // Keys are full paths as the iterator gives them, each starting with folder, so two snapshots
    // of the same folder compare entry by entry.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        files[entry.path().string()] = entry.is_directory()
                                           ? "<folder>"
                                           : std::string(std::istreambuf_iterator<char>(file), {});
    }
    return files;
}

}  // namespace quillo::test
