/*
 * Handles UTF-8 text for trimming, splitting, case conversion, quoting and comparison. The
 * Unicode-aware functions walk the bytes with next_code_point, which marks a byte it cannot decode
 * with a value from 0xDC80 to 0xDCFF and moves on by one, so malformed input is carried through
 * and never stops a loop. Trimming and splitting return views into the caller's text, which must
 * outlive them; the ascii_ functions and edit_distance work on plain bytes.
 */
#include "zolt/util/text.hpp"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <fmt/format.h>
#include <locale.h>

#include "zolt/util/error.hpp"

namespace zolt::util {
namespace {

// glibc's C.UTF-8 locale carries the Unicode simple case mappings.
locale_t unicode_locale() {
    // Created once on first use and kept for the life of the process. "C" is the fallback when
    // C.UTF-8 is not available.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr)) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// The special upper-case expansions of Unicode's SpecialCasing that are unconditional.
const char* special_upper(char32_t cp) {
    switch (cp) {
        case 0x00DF: return "SS";          // sharp s
        case 0xFB00: return "FF";
        case 0xFB01: return "FI";
        case 0xFB02: return "FL";
        case 0xFB03: return "FFI";
        case 0xFB04: return "FFL";
        case 0xFB05: case 0xFB06: return "ST";
        case 0x0149: return "\xCA\xBCN";   // apostrophe n
        case 0x1E9E: return nullptr;
        default: return nullptr;
    }
}

}  // namespace

bool is_unicode_whitespace(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Decodes the character at `pos` and advances past it. `pos` must be less than s.size(). The bytes
// E2 82 AC start with cp = 2, become 0x82 after the second byte and 0x20AC after the third, and
// `pos` moves by 3.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    // Gives the six payload bits of the byte k places on, or -1 when the text ends or that byte is
    // not a continuation byte.
    auto cont = [&](std::size_t k) -> int {
        if (pos + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[pos + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) { ++pos; return b0; }
    int len = 0;
    char32_t cp = 0;
    // Lead bytes C0 and C1 could only encode ASCII in two bytes, so they are refused here and need
    // no overlong test below.
    if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
    if (len == 0) { ++pos; return 0xDC00 | b0; }  // lone byte: a surrogate stand-in, never a letter
    for (int k = 1; k < len; ++k) {
        const int c = cont(static_cast<std::size_t>(k));
        // Only the lead byte is consumed, so the bytes after it are examined afresh and a valid
        // character following a cut-off one is not lost.
        if (c < 0) { ++pos; return 0xDC00 | b0; }
        cp = (cp << 6) | static_cast<char32_t>(c);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    // Refusing encoded surrogates keeps the 0xDC00 marker values free for bytes that failed to
    // decode.
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) { ++pos; return 0xDC00 | b0; }
    pos += static_cast<std::size_t>(len);
    return cp;
}

// Picks the length from the size of the code point, without checking that it is a valid one.
// U+00E9 takes the two-byte branch: 0xC0 | 3 gives C3, and 0x80 | 0x29 gives A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_unicode_whitespace(next_code_point(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

// Walks backwards by finding the start of the last character and decoding it forwards. For text
// ending in C2 A0, the step back from A0 lands on C2, and decoding gives the no-break space
// U+00A0, which is removed.
std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t probe = start;
        const char32_t cp = next_code_point(text, probe);
        // If decoding does not finish exactly at `end`, the tail holds a stray byte; that counts
        // as content and stops the trimming.
        if (probe != end || !is_unicode_whitespace(cp)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0, token_start = std::string_view::npos;
    while (pos < text.size()) {
        // The position before decoding is where a token starts or ends, since `pos` has already
        // moved past the character.
        const std::size_t here = pos;
        const bool ws = is_unicode_whitespace(next_code_point(text, pos));
        if (ws && token_start != std::string_view::npos) {
            out.push_back(text.substr(token_start, here - token_start));
            token_start = std::string_view::npos;
        } else if (!ws && token_start == std::string_view::npos) {
            token_start = here;
        }
    }
    // A token that runs to the end of the text has no whitespace after it to close it.
    if (token_start != std::string_view::npos) out.push_back(text.substr(token_start));
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a",
    // "" and "b".
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        // One '\r' before the break is dropped, so CRLF text gives the same lines as LF text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - 32 : cp));
        } else if ((cp & 0xFF00) == 0xDC00 && pos == start + 1) {
            // An undecodable byte is copied unchanged. The test for a one-byte step is needed
            // because the mask ignores higher bits: U+1DC00 also matches 0xDC00, but takes four
            // bytes.
            out.push_back(text[start]);
        } else if (const char* special = special_upper(cp)) {
            // The expansions come before towupper_l, which maps one character to one and so cannot
            // turn sharp s into "SS".
            out += special;
        } else {
            append_utf8(out, static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), unicode_locale())));
        }
    }
    return out;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
        } else if ((cp & 0xFF00) == 0xDC00 && pos == start + 1) {
            out.push_back(text[start]);
        } else if (cp == 0x0130) {
            out += "i\xCC\x87";  // dotted capital I lower-cases to i + combining dot
        } else {
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), unicode_locale())));
        }
    }
    return out;
}

// Bytes outside a-z stay as they are, so multi-byte characters survive and the length does not
// change.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// Letters outside ASCII must match byte for byte, so "É" and "é" differ here.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Tests only whether the byte at `index` is a continuation byte. In C3 A9, index 1 is inside the
// character, while 0 and 2 are boundaries.
bool is_char_boundary(std::string_view text, std::size_t index) {
    if (index == 0 || index == text.size()) return true;
    if (index > text.size()) return false;
    return (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

std::string_view byte_columns(std::string_view text, std::size_t begin, std::size_t end) {
    // The range is settled first, so the later steps work with offsets inside the text; begin
    // equal to end is allowed and gives an empty view.
    if (begin > end || end > text.size()) {
        throw Error(fmt::format("columns {}..{} lie beyond the end of a line of {} bytes", begin, end, text.size()));
    }
    for (std::size_t idx : {begin, end}) {
        if (!is_char_boundary(text, idx)) {
            throw Error(fmt::format("byte {} lies inside a multi-byte character", idx));
        }
    }
    return text.substr(begin, end - begin);
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        const auto first = static_cast<unsigned char>(text[start]);
        // A byte of 0x80 or above consumed alone is one that failed to decode, so it is shown as
        // hexadecimal, such as \xff.
        if (pos == start + 1 && first >= 0x80) {
            out += fmt::format("\\x{:02x}", first);
            continue;
        }
        switch (cp) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
                } else {
                    out.append(text.substr(start, pos - start));
                }
        }
    }
    out += '"';
    return out;
}

// Outer whitespace disappears and each inner run becomes one `fill`: "  a \t b " with "_" gives
// "a_b". Blank text gives an empty string.
std::string single_token(std::string_view text, std::string_view fill) {
    std::string out;
    const auto tokens = split_whitespace(text);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (k > 0) out += fill;
        out += tokens[k];
    }
    return out;
}

// Counts the byte insertions, deletions, replacements and swaps of neighbours that turn `a` into
// `b`. A character of several bytes can therefore cost more than one.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Three rows of the dynamic-programming table: two back (for swaps), previous and current.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // Row zero: building the first j bytes of `b` from nothing takes j insertions. With `a` empty
    // this row is the answer.
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            // A swap continues from the cell two rows up and two columns left. For "ab" and "ba",
            // before[0] + 1 gives 1, where replacements alone would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // Rotates the rows without copying. `current` then holds an old row, which the next pass
        // overwrites, and the finished row is in `previous`, where the return reads it.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// Gives the offset of the first byte that fails to decode. A sequence cut off by the end of the
// text is reported at its lead byte: "ab" followed by E2 82 gives 2.
std::optional<std::size_t> find_invalid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        if ((cp & 0xFF00) == 0xDC00 && pos == start + 1 && static_cast<unsigned char>(text[start]) >= 0x80) return start;
    }
    return std::nullopt;
}

}  // namespace zolt::util
