#pragma once
#include <string>
#include <string_view>

namespace zolt::util {

// File errors carry the operating system's text ("No such file or directory (os error 2)") as
// their message and name the file in a nested cause: "while reading \"PATH\"" or
// "while writing \"PATH\"" (see error_messages).

// The whole file as bytes. Throws zolt::Error with the operating system's text.
std::string read_file(const std::string& path);

// The whole file, which must be UTF-8. Throws zolt::Error with the operating system's text or
// "stream did not contain valid UTF-8 (invalid byte at offset N)".
std::string read_text_file(const std::string& path);

enum class FileAccess { Reading, Writing };

// Writes `content` to a temporary file beside `path` and renames it over `path`, so a failed
// write never leaves an existing file truncated. Throws zolt::Error with the operating system's
// text, naming `path` (never the temporary file). Temporary files of our naming (".zolt-write-",
// ".zolt-set-", ".zolt-keep-" and six characters) older than an hour in the target's folder are
// left over from writes killed midway; they are removed first.
void write_file_atomic(const std::string& path, std::string_view content);

// Throws zolt::Error for a path the operating system would read differently (a NUL byte ends it).
void check_path(const std::string& path, FileAccess access);

// The pieces of an atomic write, for writers of several files (file_set.hpp):
// removes the stale temporary files of our naming in the folder of `target`;
void remove_stale_temporaries(const std::string& target);
// writes `content` to a new temporary file beside `target` with the permissions `target` has
// or a new file would get, and returns its path (errors name `target`);
std::string write_temporary_beside(const std::string& target, std::string_view content);
// creates an empty temporary file of kind `kind` ("keep-") beside `target` and returns its path.
std::string reserve_temporary_beside(const std::string& target, std::string_view kind);

// Throws zolt::Error, as a write of `path` would, unless its folder exists and may be written
// to; nothing is created. Lets a long job refuse its output target before it starts.
void check_writable_folder(const std::string& path);

// Throws zolt::Error with the text of `message`, its cause naming `path` and the access.
[[noreturn]] void throw_file_error(const std::string& message, FileAccess access, const std::string& path);
// The same with the operating system's text for `errno_value`.
[[noreturn]] void throw_os_error(int errno_value, FileAccess access, const std::string& path);

}  // namespace zolt::util
