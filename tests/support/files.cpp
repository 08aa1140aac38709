/*
 * Gives tests a scratch folder under /tmp that is deleted with its contents when the object goes,
 * along with whole-file byte reads and writes and a sorted folder listing.
 */
#include "tests/support/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillo::test {

TempFolder::TempFolder() {
    char name[] = "/tmp/quillo-test-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

// The mode is set back to 0700 first, so rm can list and delete the entries even if a test changed
// the folder's permissions.
TempFolder::~TempFolder() {
    ::chmod(path_.c_str(), 0700);
    std::string command = "rm -rf '" + path_ + "'";
    (void)!std::system(command.c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir returns entries in no set order, so the names are sorted to make listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quillo::test
