#pragma once
#include <string>
#include <string_view>

namespace zolt::fuzz {

// The input as a file in memory (no disk traffic per run), reachable by a path for the readers
// that open files themselves; closed on scope exit.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view content);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace zolt::fuzz
