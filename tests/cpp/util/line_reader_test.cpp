/*
 * Drives LineReader over temporary files and a named pipe. Lines come out either through
 * read_line, which fills the caller's string and returns false at the end, or through next_line,
 * which gives an optional. Both keep the terminators, so bytes_read after a line is the offset of
 * the next one and can be handed to seek.
 */
#include <gtest/gtest.h>

#include "../io/temp_file.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/line_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace zolt;

TEST(LineReader, LinesKeepTheirTerminators) {
    // A line longer than the buffer, CRLF ends, and a last line without a terminator.
    const std::string long_line(3 * util::LineReader::kBufferSize + 17, 'x');
    const test::TempFile file("a\r\n\n" + long_line + "\nlast");
    util::LineReader reader(file.path());
    std::string line;
    std::vector<std::string> lines;
    while (reader.read_line(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a\r\n", "\n", long_line + "\n", "last"}));
    EXPECT_EQ(reader.line_number(), 4u);
    // Terminators count: 3 bytes for "a\r\n", 1 for the bare newline, the long line plus 1, and 4
    // for "last".
    EXPECT_EQ(reader.bytes_read(), 3 + 1 + long_line.size() + 1 + 4);
    // A read past the end also clears the string, so the last line does not linger in it.
    EXPECT_FALSE(reader.read_line(line));
    EXPECT_TRUE(line.empty());
}

TEST(LineReader, ViewsOfLinesAcrossManyBufferFills) {
    // Lines of 0 to 3,000 bytes over several buffers, then a seek into the middle of the file.
    std::string text;
    std::vector<std::string> expected;
    for (std::size_t k = 0; text.size() < 3 * util::LineReader::kBufferSize; ++k) {
        // Lengths jump about, 0, 1917 and 833 for the first three lines, so line ends fall at
        // varied places in the buffer. The letter changes with k, and each third line ends in
        // CRLF.
        expected.push_back(std::string((k * 7919) % 3001, static_cast<char>('a' + k % 26)) + (k % 3 ? "\n" : "\r\n"));
        text += expected.back();
    }
    const test::TempFile file(text);
    util::LineReader reader(file.path());
    std::size_t k = 0;
    std::uint64_t middle = 0;
    while (const auto line = reader.next_line()) {
        ASSERT_LT(k, expected.size());
        ASSERT_EQ(*line, expected[k]) << "line " << k;
        // After the increment k is the number of lines read, so at half of them bytes_read is the
        // start of the line with index size / 2. With 10 lines, that is the offset after the
        // fifth, where expected[5] begins.
        if (++k == expected.size() / 2) middle = reader.bytes_read();
    }
    EXPECT_EQ(k, expected.size());
    EXPECT_EQ(reader.line_number(), expected.size());
    reader.seek(middle);
    EXPECT_EQ(reader.next_line(), expected[expected.size() / 2]);
    // Seeking takes the line number back too: with 10 lines, the line read after the seek is
    // number 6, not 11.
    EXPECT_EQ(reader.line_number(), expected.size() / 2 + 1);
}

TEST(LineReader, OpenFailuresCarryTheSystemsText) {
    // POSIX lets a directory be opened for reading and fails only the read, yet the constructor
    // must already report it.
    const struct { const char* path; const char* message; } cases[] = {
        {"/nonexistent/file", "No such file or directory (os error 2)"},
        {"/", "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        try {
            util::LineReader reader(c.path);
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    const test::TempFile empty("");
    util::LineReader reader(empty.path());
    std::string line;
    EXPECT_FALSE(reader.read_line(line));
}

TEST(LineReader, ReadsFromAPipe) {
    // A named pipe cannot be peeked at for the gzip magic bytes; its text still arrives whole.
    const auto path = std::filesystem::temp_directory_path() / ("zolt_line_reader_fifo_" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opening either end of a named pipe blocks until the other is opened, so the writer needs its
    // own thread. Its stream closes when the lambda ends, which gives the reader its end of file.
    std::thread writer([&] {
        std::ofstream out(path);
        for (int k = 0; k < 5000; ++k) out << "line " << k << "\n";
    });
    util::LineReader reader(path.string());
    std::string line;
    int count = 0;
    while (reader.read_line(line)) EXPECT_EQ(line, "line " + std::to_string(count++) + "\n");
    // Joining comes after the reading: a pipe holds a limited amount, and a writer blocked on a
    // full one would never finish.
    writer.join();
    std::filesystem::remove(path);
    EXPECT_EQ(count, 5000);
}
