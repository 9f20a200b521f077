#pragma once
// The one channel every line the core prints goes through: report tables, build lines,
// warnings and progress. Programs print to the process's standard streams; a host (the Python
// module, a test) may install its own sink to receive the text instead.
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace zolt::util {

enum class Stream { out, err };

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes `text` at once (no buffering beyond the call); may be called from any thread.
    virtual void write(Stream stream, std::string_view text) = 0;
    // True when the stream shows a terminal, where a line may be redrawn with "\r".
    virtual bool is_terminal(Stream stream) = 0;
};

// Installs `sink` for every later write and returns the one it replaces; nullptr restores the
// process's standard streams.
std::shared_ptr<OutputSink> set_output_sink(std::shared_ptr<OutputSink> sink);

void write(Stream stream, std::string_view text);
bool is_terminal(Stream stream);

// One line (or part of one) of a command's progress on the output stream.
template <typename... Args>
void say(fmt::format_string<Args...> format, Args&&... args) {
    write(Stream::out, fmt::format(format, std::forward<Args>(args)...));
}

// Installs a sink for the lifetime of the object and puts the previous one back after.
class ScopedOutputSink {
public:
    explicit ScopedOutputSink(std::shared_ptr<OutputSink> sink) : previous_(set_output_sink(std::move(sink))) {}
    ~ScopedOutputSink() { set_output_sink(std::move(previous_)); }
    ScopedOutputSink(const ScopedOutputSink&) = delete;
    ScopedOutputSink& operator=(const ScopedOutputSink&) = delete;

private:
    std::shared_ptr<OutputSink> previous_;
};

}  // namespace zolt::util
