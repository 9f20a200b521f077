/*
 * Writes and reads small files in the system's temporary directory, then checks the path helpers
 * as plain string work. Each write goes through write_file_atomic and comes back through
 * read_text_file, so the two are tested as a pair. Failures must surface as Error, and a failed
 * write must leave the earlier target as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"

using namespace zolt;
namespace fs = std::filesystem;

TEST(File, AtomicWriteReplacesAndFailsCleanly) {
    const fs::path dir = fs::temp_directory_path() / "zolt_file_test";
    fs::create_directories(dir);
    const std::string path = (dir / "out.txt").string();
    util::write_file_atomic(path, "first");
    util::write_file_atomic(path, "second");
    EXPECT_EQ(util::read_text_file(path), "second");
    // A working file left beside the target by either write would show up here as a second name.
    for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "out.txt");
    EXPECT_THROW(util::write_file_atomic((dir / "missing" / "x.txt").string(), "x"), Error);
    EXPECT_EQ(util::read_text_file(path), "second");
    fs::remove_all(dir);
}

TEST(File, ReadErrorsCarryTheReason) {
    try {
        util::read_text_file("/nonexistent/zolt.txt");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "No such file or directory (os error 2)");
    }
    const fs::path bad = fs::temp_directory_path() / "zolt_bad_utf8.txt";
    // The byte 0xFF never occurs in UTF-8. The unnamed stream dies at the end of this statement,
    // which flushes and closes the file before it is read.
    std::ofstream(bad) << "ok\xFF";
    EXPECT_THROW(util::read_text_file(bad.string()), Error);
    fs::remove(bad);
}

#include "zolt/util/path.hpp"

TEST(Path, ExtensionAndResolution) {
    // A dot counts only inside the last path component and not as its first character, and case is
    // kept.
    const std::pair<const char*, const char*> cases[] = {
        {"a.mol2", "mol2"}, {"dir.v2/a.MOL2", "MOL2"}, {"archive.tar.gz", "gz"},
        {".bashrc", ""}, {"noext", ""}, {"dir.d/noext", ""}, {"trailing.", ""}};
    for (const auto& [path, ext] : cases) EXPECT_EQ(util::file_extension(path), ext) << path;
    EXPECT_EQ(util::beside("data/r.yaml", "mono.mol2"), "data/mono.mol2");
    EXPECT_EQ(util::beside("r.yaml", "mono.mol2"), "mono.mol2");
    EXPECT_EQ(util::beside("data/r.yaml", "/abs/mono.mol2"), "/abs/mono.mol2");
}
