/*
 * Holds what the commands share: running CLI11 so that its outcome comes back as text and a
 * status, checking thread counts and creating the worker pool. A command parses first, passes a
 * failed parse to end_process, and otherwise settles the thread count and requests the pool.
 */
#include "zolt/cli/command_line.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "zolt/util/output.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::cli {

bool parse_command_line(CLI::App& app, const std::vector<std::string>& args, int& exit_code, std::string& out,
                        std::string& err) {
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The parser takes the first entry as the program name, so an empty list gets the app's own.
    // The pointers borrow from `args` and `app`, and the closing null is left out of the count, as
    // in main.
    if (argv.empty()) argv.push_back(app.get_name().c_str());
    argv.push_back(nullptr);
    try {
        app.parse(static_cast<int>(argv.size() - 1), argv.data());
        return true;
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for help and version too, so the exception type separates them from
        // mistakes. The code returned by app.exit is dropped, which gives each real error status
        // 2.
        const bool informational = dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
                                   dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr ||
                                   dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr;
        std::ostringstream out_text, err_text;
        app.exit(e, out_text, err_text);
        out = out_text.str();
        err = err_text.str();
        exit_code = informational ? 0 : 2;
        return false;
    }
}

void end_process(int exit_code, const std::string& out, const std::string& err) {
    util::write(util::Stream::out, out);
    util::write(util::Stream::err, err);
    // std::exit does not unwind the stack, so destructors of the callers' local objects do not
    // run.
    std::exit(exit_code);
}

CLI::Option* add_threads_option(CLI::App& app, std::optional<std::uint64_t>& threads, const std::string& help) {
    // The value is checked and rewritten in plain decimal before the parser converts it, which
    // would otherwise wrap "-1", read "010" as octal and saturate on overflow.
    const CLI::Validator decimal(
        [](std::string& value) -> std::string {
            try {
                const std::uint64_t n = util::parse_u64(value);
                if (n > kMaxThreads) return fmt::format("at most {} threads", kMaxThreads);
                // A validator may change the text it checks, and an empty return means accepted:
                // "+8" becomes "8", while 4097 is refused.
                value = std::to_string(n);
                return {};
            } catch (const std::exception& e) {
                return e.what();
            }
        },
        "", "");
    return app.add_option("-t,--threads", threads, help)->option_text("THREADS")->transform(decimal);
}

std::size_t default_thread_count() {
    const std::uint64_t n = util::env_thread_number().value_or(4);
    // A value above the limit falls back to 4 instead of being cut down: 4096 is kept, 4097 gives
    // 4.
    return n <= kMaxThreads ? static_cast<std::size_t>(n) : 4;
}

void request_pool(std::size_t threads) {
    // The limit is applied after 0 is replaced, so it also bounds the processor count.
    util::create_global_pool(std::min(threads == 0 ? util::logical_processors() : threads, kMaxThreads));
}

}  // namespace zolt::cli
