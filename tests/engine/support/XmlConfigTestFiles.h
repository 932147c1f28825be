#pragma once

// Small helpers shared by the settings and contact list store tests: whole-file
// reads and writes, and running a piece of code in a child process whose file
// size limit makes it fail, or die, in the middle of a save.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace StoreFiles {

inline std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Names in `folder` other than `keep`: what a save may have left behind.
inline std::vector<std::string> strayFiles(const std::filesystem::path& folder, const std::string& keep)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The data folder's lock file belongs there.
        if (name != keep && name != ".lock")
            names.push_back(name);
    }
    return names;
}

enum class LimitMode {
    Killed, // the size limit's signal ends the child in the middle of its write
    Refused // the signal is ignored, so the write fails with EFBIG
};

// Runs `body` in a child process limited to files of `limit` bytes. Returns the
// child's exit code (body's result as 0 or 1), or 128 + the signal that ended it.
inline int runWithFileSizeLimit(rlim_t limit, LimitMode mode, const std::function<bool()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, mode == LimitMode::Killed ? SIG_DFL : SIG_IGN);
        const struct rlimit rl { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace StoreFiles
