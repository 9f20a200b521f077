#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace zolt::test {

// A file under the system's temporary folder, named after the running test, removed on scope exit.
class TempFile {
public:
    explicit TempFile(std::string_view content, std::string_view suffix = ".txt") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (std::string("zolt_") + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(counter()++) +
                 std::string(suffix));
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::string path() const { return path_.string(); }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

inline std::string data_file(const char* name) { return std::string(ZOLT_TEST_DATA) + "/" + name; }
// A file of the repository's examples/ folder.
inline std::string example_file(const char* name) { return std::string(ZOLT_TEST_DATA) + "/../../examples/" + name; }

}  // namespace zolt::test
