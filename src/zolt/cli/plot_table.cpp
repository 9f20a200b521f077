/*
 * Draws a table by writing it to a temporary file and running a Python module on it as a child
 * process. The interpreter is looked up at each call, starting with a process-wide setting guarded
 * by a mutex. The temporary file lives as long as the call and is removed even when a failed plot
 * throws.
 */
#include "zolt/cli/plot_table.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/external_program.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/text.hpp"

namespace zolt::cli {
namespace {

std::mutex g_interpreter_mutex;
std::string g_interpreter;

std::string interpreter() {
    {
        // The setting is copied under the lock, which is released before the environment and the
        // file system are searched.
        std::lock_guard lock(g_interpreter_mutex);
        if (!g_interpreter.empty()) return g_interpreter;
    }
    // A variable that is set but empty counts as absent.
    if (const char* env = std::getenv("ZOLT_PYTHON"); env != nullptr && *env != '\0') return env;
    std::error_code ec;
    // This link exists on Linux; where it cannot be read, the error code sends the search on to
    // PATH.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / "python3";
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return "python3";
}

// A table file that removes itself.
class TableFile {
public:
    explicit TableFile(const std::string& table) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zolt_plot_XXXXXX").string();
        // mkstemp creates the file and overwrites the X's in place, so `pattern` must be writable
        // and holds the real name afterwards.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw Error("Cannot create a temporary file for the plot");
        ::close(fd);
        path_ = pattern;
        util::write_file_atomic(path_, table);
    }
    ~TableFile() {
        // The error-code form of remove keeps the destructor from throwing.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

void set_plot_interpreter(const std::string& python) {
    std::lock_guard lock(g_interpreter_mutex);
    g_interpreter = python;
}

void plot_table(const std::string& table, const std::string& picture) {
    // A named object, so the file still exists while the child process reads it.
    const TableFile file(table);
    const std::string python = interpreter();
    util::ProgramRun run;
    run.program = python;
    run.arguments = {"-m", "zolt_plot", file.path(), picture};
    const util::ProgramResult result = util::run_program(run);
    if (result.exit_status != 0) {
        // The program's last line carries its message (the exception after a traceback).
        const std::string_view output = util::trim(result.output);
        // Trimming has already dropped the final newline, so "Traceback\nValueError: x\n" yields
        // "ValueError: x" and not an empty line.
        const std::size_t cut = output.rfind('\n');
        const std::string_view last = cut == std::string_view::npos ? output : output.substr(cut + 1);
        throw Error(fmt::format("Plotting to {} failed ({} -m zolt_plot, exit status {}): {}", picture, python,
                                result.exit_status, last.empty() ? "no message" : last));
    }
}

}  // namespace zolt::cli
