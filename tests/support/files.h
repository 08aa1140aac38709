#pragma once

// A temporary folder, whole-file reads and writes, and running a check as an unprivileged user.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace quillo::test {

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> namesIn(const std::string& folder);

// Runs `action` in a child process as an unprivileged user (root ignores permission bits)
// and returns what it returned. Without root, the child keeps the current user. `folder` is
// handed to that user first.
std::string runUnprivileged(const std::string& folder, const std::function<std::string()>& action);

}  // namespace quillo::test
