// Runs a fuzz target over the files of the folders (or files) given: the committed corpus,
// replayed by ctest in every build.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Declared here and defined by the fuzz target linked with this runner.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// If stat fails, the path is skipped silently; a path that is not a directory is added as is; a
// directory is walked recursively in readdir order, and names beginning with '.' are skipped,
// including "." and "..".
void collect(const std::string& path, std::vector<std::string>& files) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return;
    }
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') collect(path + "/" + entry->d_name, files);
        ::closedir(dir);
    }
}

}  // namespace

// Reads each file whole, in binary, and passes it to the target once; a failed check aborts the
// process, so reaching the printf means every file passed; the exit code is 1 when no file was
// found.
int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) collect(argv[i], files);
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string input = bytes.str();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::printf("%zu passed, 0 failed\n", files.size());
    return files.empty() ? 1 : 0;
}
