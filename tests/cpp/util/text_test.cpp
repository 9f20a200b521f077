/*
 * Pins the text helpers on UTF-8 bytes, with characters beyond ASCII written as escapes. Offsets
 * are counted in bytes, not characters. The helpers differ on malformed text: find_invalid_utf8
 * reports where it starts, while to_upper keeps the bad byte and quoted writes it as an escape.
 */
#include <gtest/gtest.h>

#include "zolt/util/error.hpp"
#include "zolt/util/text.hpp"

using namespace zolt;

TEST(Text, TrimAndSplitUseUnicodeWhitespace) {
    EXPECT_EQ(util::trim("\xC2\xA0 a b\t\r\n"), "a b");  // no-break space counts as whitespace
    const auto t = util::split_whitespace("  x\xE2\x80\x83y  z ");  // em space separates
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "x");
    EXPECT_EQ(t[1], "y");
    EXPECT_EQ(t[2], "z");
    // Both line ends are removed and the empty line is kept, but the final newline opens no fifth
    // line.
    const auto lines = util::split_lines("a\r\nb\n\nc\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[2], "");
}

TEST(Text, UnicodeCaseMapping) {
    EXPECT_EQ(util::to_upper("cl"), "CL");
    // The literal is split because a hex escape swallows each hex digit that follows, and "e" is
    // one.
    EXPECT_EQ(util::to_upper("stra\xC3\x9F" "e"), "STRASSE");      // sharp s expands
    EXPECT_EQ(util::to_upper("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");  // é -> É
    EXPECT_EQ(util::to_lower("\xCE\xA3"), "\xCF\x83");                // Σ -> σ
    EXPECT_EQ(util::to_upper("a\xFF" "b"), "A\xFF" "B");              // invalid byte kept
}

TEST(Text, ByteColumnsRefuseSplitCharacters) {
    const std::string line = "ab\xC3\xA9" "cd";  // é occupies bytes 2 and 3
    EXPECT_EQ(util::byte_columns(line, 0, 2), "ab");
    EXPECT_EQ(util::byte_columns(line, 2, 4), "\xC3\xA9");
    // The range is half open, so columns 0 to 3 would end inside the two bytes of é, and 3 to 5
    // would begin inside them.
    EXPECT_THROW(util::byte_columns(line, 0, 3), Error);
    EXPECT_THROW(util::byte_columns(line, 3, 5), Error);
    // The line has 6 bytes; an end beyond it is refused, not cut short.
    EXPECT_THROW(util::byte_columns(line, 4, 10), Error);
}

TEST(Text, FindsInvalidUtf8) {
    EXPECT_FALSE(util::find_invalid_utf8("plain \xE2\x82\xAC"));
    // The result is the offset where the bad sequence starts, here the lead byte whose second byte
    // is absent.
    EXPECT_EQ(util::find_invalid_utf8("ab\xC3"), 2u);
    EXPECT_EQ(util::find_invalid_utf8("a\xED\xA0\x80"), 1u);  // encoded surrogate
}

TEST(Text, QuotedEscapes) {
    // The text is a std::string because one case holds a zero byte, which would end a C string
    // early.
    struct Case { std::string text; std::string quoted; };
    const Case cases[] = {
        {"data/r.yaml", "\"data/r.yaml\""},
        {"a \"b\"\\c", "\"a \\\"b\\\"\\\\c\""},
        {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
        {std::string("n\0x", 3), "\"n\\0x\""},
        {"esc\x1B" "del\x7F", "\"esc\\u{1b}del\\u{7f}\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},  // printable non-ASCII kept
        {"bad\xFF", "\"bad\\xff\""},
    };
    for (const auto& c : cases) EXPECT_EQ(util::quoted(c.text), c.quoted) << c.text;
}
