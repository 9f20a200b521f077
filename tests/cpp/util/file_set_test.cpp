#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/file_set.hpp"

using namespace zolt;
namespace fs = std::filesystem;

TEST(FileSet, WritesAllOrNone) {
    const fs::path dir = fs::temp_directory_path() / "zolt_file_set_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string a = (dir / "a.txt").string(), b = (dir / "b.txt").string();
    util::write_file_atomic(a, "old a");

    // The second target's folder does not exist: nothing changes and no temporary file stays.
    EXPECT_THROW(util::write_files_atomic({{a, "new a"}, {(dir / "missing" / "b.txt").string(), "new b"}}), Error);
    EXPECT_EQ(util::read_text_file(a), "old a");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);

    util::write_files_atomic({{a, "new a"}, {b, "new b"}});
    EXPECT_EQ(util::read_text_file(a), "new a");
    EXPECT_EQ(util::read_text_file(b), "new b");
    // A new file gets the permissions the umask gives, not those of a private temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    fs::remove_all(dir);
}
