#pragma once
// Scoped environment and cache folders for the tests that run AmberTools.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace zolt::forcefield::test {

// A cache folder of its own, removed afterwards.
struct TempCache {
    std::filesystem::path path;
    explicit TempCache(const std::string& tag = "gaff2")
        : path(std::filesystem::temp_directory_path() / ("zolt-" + tag + "-test-" + std::to_string(::getpid()))) {}
    ~TempCache() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Sets (or, with nullptr, removes) an environment variable for the scope.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(const char* n, const char* value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        if (value) ::setenv(n, value, 1);
        else ::unsetenv(n);
    }
    ~ScopedEnv() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

}  // namespace zolt::forcefield::test
