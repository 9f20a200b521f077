#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::util {

// True for the Unicode White_Space code points.
bool is_unicode_whitespace(char32_t cp);

// Leading and trailing Unicode whitespace removed.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Tokens separated by runs of Unicode whitespace.
std::vector<std::string_view> split_whitespace(std::string_view text);

// Lines split at "\n", each with one trailing "\r" removed. A final empty piece after a
// trailing "\n" is not a line.
std::vector<std::string_view> split_lines(std::string_view text);

// Full Unicode case mapping of UTF-8 text (including expansions such as "ß" -> "SS").
// Invalid UTF-8 bytes are kept as they are.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

// ASCII-only case mapping and comparison.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// True when `index` is 0, the length, or the start of a UTF-8 sequence.
bool is_char_boundary(std::string_view text, std::size_t index);

// Bytes [begin, end) of a fixed-column line. Throws zolt::Error when a bound lies beyond the
// text or inside a multi-byte character.
std::string_view byte_columns(std::string_view text, std::size_t begin, std::size_t end);

// The text in double quotes with `"` and `\` escaped by a backslash, "\n", "\r", "\t", "\0" for
// those characters, "\u{1b}" for other control characters and "\xff" for bytes that are not UTF-8.
std::string quoted(std::string_view text);

// The text with every run of Unicode whitespace replaced by `fill`, so that it stays one token
// (or one line) in a whitespace-separated file.
std::string single_token(std::string_view text, std::string_view fill);

// Edits (insert, delete, replace, swap of neighbours) turning `a` into `b`, counted on bytes:
// the optimal string alignment distance, used to suggest the name a misspelling meant.
std::size_t edit_distance(std::string_view a, std::string_view b);

// Position of the first invalid UTF-8 byte, or nullopt when the text is valid UTF-8.
std::optional<std::size_t> find_invalid_utf8(std::string_view text);

// Decodes one code point at `pos` and advances `pos`; invalid bytes decode as themselves.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t cp);

}  // namespace zolt::util
