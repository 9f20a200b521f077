#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zolt::util {

// File errors carry the operating system's text ("No such file or directory (os error 2)") as
// their message and name the file in a nested cause: "while reading \"PATH\"" or
// "while writing \"PATH\"" (see error_messages).

// The whole file as bytes. Throws zolt::Error with the operating system's text.
std::string read_file(const std::string& path);

// The whole file, which must be UTF-8. Throws zolt::Error with the operating system's text or
// "stream did not contain valid UTF-8 (invalid byte at offset N)".
std::string read_text_file(const std::string& path);

// read_text_file with errors whose cause names `what` ("antechamber's MOL2 of molecule ETH") in
// place of the path: for files in a scratch folder that is gone by the time the error is read.
std::string read_text_file_as(const std::string& path, const std::string& what);

enum class FileAccess { Reading, Writing };

// Writes `content` to a temporary file beside `path` and renames it over `path`, so a failed
// write never leaves an existing file truncated. Throws zolt::Error with the operating system's
// text, naming `path` (never the temporary file). Temporary files of our naming (".zolt-write-",
// ".zolt-set-", ".zolt-keep-" and six characters) that a write killed midway left in the
// target's folder are removed first (remove_stale_temporaries).
void write_file_atomic(const std::string& path, std::string_view content);

// Throws zolt::Error for a path the operating system would read differently (a NUL byte ends it).
void check_path(const std::string& path, FileAccess access);

// A temporary file of our naming, held by the process that made it for as long as this object
// lives (a shared lock on the file; the lock ends with the process, however it ends). Destroying
// it releases the hold and leaves the file where it is.
class HeldTemporary {
public:
    HeldTemporary(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
    HeldTemporary(HeldTemporary&& other) noexcept;
    HeldTemporary& operator=(HeldTemporary&& other) noexcept;
    HeldTemporary(const HeldTemporary&) = delete;
    HeldTemporary& operator=(const HeldTemporary&) = delete;
    ~HeldTemporary();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int descriptor_ = -1;  // -1 where the file system has no locks
};

// The pieces of an atomic write, for writers of several files (file_set.hpp):
// removes the temporary files of our naming in the folder of `target` that no living process
// holds (those it cannot tell about, when the file system has no locks, once an hour old);
void remove_stale_temporaries(const std::string& target);
// writes `content` to a new temporary file beside `target` with the permissions `target` has
// or a new file would get (errors name `target`);
HeldTemporary write_temporary_beside(const std::string& target, std::string_view content);
// gives the file at `target` a second, temporary name beside it (a hard link, or the file moved
// there where the file system has no links), so that it can be put back; nothing when there is
// no file at `target` (errors name `target`).
std::optional<HeldTemporary> keep_beside(const std::string& target);

// Throws zolt::Error, as a write of `path` would, unless its folder exists and may be written
// to; nothing is created. Lets a long job refuse its output target before it starts.
void check_writable_folder(const std::string& path);

// Throws zolt::Error with the text of `message`, its cause naming `path` and the access.
[[noreturn]] void throw_file_error(const std::string& message, FileAccess access, const std::string& path);
// The same with the operating system's text for `errno_value`.
[[noreturn]] void throw_os_error(int errno_value, FileAccess access, const std::string& path);

}  // namespace zolt::util
