#pragma once

#include <map>
#include <string>

namespace quillo::test {

// Makes `home` a home folder of a test's own, as a page would find it: a download folder
// (`Downloads`, named in `.config/user-dirs.dirs`, where WebKit would save), and a file
// `important.txt` holding "precious" in both. Run the program under test with HOME=`home` and
// XDG_CONFIG_HOME=`home`/.config, and its caches (XDG_CACHE_HOME, XDG_DATA_HOME,
// XDG_STATE_HOME) elsewhere, so that only what a page might do shows there.
void makeTestHome(const std::string& home);

// Every file and folder below `folder`, with the bytes of each file ("<folder>" for a folder),
// to hold a folder against itself before and after.
std::map<std::string, std::string> filesBelow(const std::string& folder);

}  // namespace quillo::test
