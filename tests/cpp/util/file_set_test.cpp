#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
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

namespace {

std::vector<std::string> folder_entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string failure_of(const std::vector<std::pair<std::string, std::string>>& files) {
    try {
        util::write_files_atomic(files);
    } catch (const Error& e) {
        return error_text(e);
    }
    return "no error";
}

}  // namespace

// A set of files is written whole or not at all, and its errors name the target, never a
// temporary file: a folder in place of a target is found before anything is renamed; a rename
// that fails late (a name too long for the file system) puts back the targets renamed before it.
TEST(FileSet, AFailingTargetLeavesEveryOtherTargetAsItWas) {
    const fs::path dir = fs::temp_directory_path() / "zolt_file_set_all_or_none";
    fs::remove_all(dir);
    fs::create_directories(dir / "cell.in.init");
    const std::string data = (dir / "cell.data").string(), init = (dir / "cell.in.init").string(),
                      fresh = (dir / "cell.in").string(), too_long = (dir / std::string(300, 'x')).string();
    util::write_file_atomic(data, "old data");
    const struct { std::vector<std::pair<std::string, std::string>> files; std::string message; } cases[] = {
        {{{data, "new data"}, {init, "new init"}, {fresh, "new input"}},
         "Is a directory (os error 21)\n  caused by: while writing \"" + init + "\""},
        {{{data, "new data"}, {fresh, "new input"}, {too_long, "x"}},
         "File name too long (os error 36)\n  caused by: while writing \"" + too_long + "\""},
        {{{data, "new data"}, {std::string("a\0b.in", 6), "x"}},
         "The file name contains a NUL byte\n  caused by: while writing \"a\\0b.in\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_of(c.files), c.message);
        EXPECT_EQ(util::read_text_file(data), "old data");
        EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"cell.data", "cell.in.init"}));
    }
    fs::remove_all(dir);
}

// Temporary files of our naming that a killed write left behind are removed by the next write
// into the folder, whatever their age: no living process holds them. Those a running write
// holds stay, and so do other names.
TEST(FileSet, TemporaryFilesNoProcessHoldsAreRemoved) {
    const fs::path dir = fs::temp_directory_path() / "zolt_file_set_stale";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto make = [&](const std::string& name, std::chrono::hours age) {
        std::ofstream(dir / name) << "left over";
        fs::last_write_time(dir / name, fs::file_time_type::clock::now() - age);
    };
    make(".zolt-write-Ab3xYz", std::chrono::hours(2));
    make(".zolt-set-Qw12er", std::chrono::hours(2));
    make(".zolt-keep-zzzzzz", std::chrono::hours(0));
    make(".zolt-write-young1", std::chrono::hours(0));
    make(".zolt-write-toolongname", std::chrono::hours(2));
    make("notes.txt", std::chrono::hours(2));
    const std::string kept = (dir / "kept.txt").string();
    util::write_file_atomic(kept, "old");
    {
        // A write in progress: its new content and the file it replaces, both held.
        const util::HeldTemporary pending = util::write_temporary_beside((dir / "out.mol2").string(), "new");
        const std::optional<util::HeldTemporary> backup = util::keep_beside(kept);
        ASSERT_TRUE(backup.has_value());
        util::write_file_atomic((dir / "other.mol2").string(), "text");
        const fs::path held = fs::path(pending.path()).filename(), held_backup = fs::path(backup->path()).filename();
        std::vector<std::string> expected{".zolt-write-toolongname", held.string(), held_backup.string(), "kept.txt",
                                          "notes.txt", "other.mol2"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder_entries(dir), expected);
        EXPECT_EQ(util::read_text_file(backup->path()), "old");
    }
    // Released: the next write removes them.
    util::write_file_atomic((dir / "other.mol2").string(), "text");
    EXPECT_EQ(folder_entries(dir),
              (std::vector<std::string>{".zolt-write-toolongname", "kept.txt", "notes.txt", "other.mol2"}));
    fs::remove_all(dir);
}

// FNV-1a over each text's length (8 bytes, little-endian) and bytes: no text gives the offset
// basis itself, one empty text the hash of eight zero bytes; a byte moved from one text to the
// next changes it.
TEST(FileSet, IdentifierHashesTheTextsAndTheirBoundaries) {
    EXPECT_EQ(util::file_set_identifier({}), "zolt_set_cbf29ce484222325");
    EXPECT_EQ(util::file_set_identifier({""}), "zolt_set_a8c7f832281a39c5");
    EXPECT_EQ(util::file_set_identifier({"ab", "c"}), "zolt_set_7e60470bf599cad6");
    EXPECT_EQ(util::file_set_identifier({"a", "bc"}), "zolt_set_ba1e1f0e0704d8ea");
}
