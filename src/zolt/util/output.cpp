#include "zolt/util/output.hpp"

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace zolt::util {
namespace {

// The process's standard output and error, flushed after each write so that the two appear
// in the order they were written.
class StandardStreams final : public OutputSink {
public:
    void write(Stream stream, std::string_view text) override {
        std::FILE* file = stream == Stream::out ? stdout : stderr;
        if (stream == Stream::err) std::fflush(stdout);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fflush(file);
    }
    bool is_terminal(Stream stream) override {
        return ::isatty(stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO) == 1;
    }
};

std::mutex g_sink_mutex;
std::shared_ptr<OutputSink> g_sink;

// The current sink, taken under the lock but used outside it: a sink may block (the Python
// one waits for the interpreter lock) and must not hold up one being installed.
std::shared_ptr<OutputSink> current_sink() {
    static const auto standard = std::make_shared<StandardStreams>();
    std::lock_guard lock(g_sink_mutex);
    return g_sink ? g_sink : standard;
}

}  // namespace

std::shared_ptr<OutputSink> set_output_sink(std::shared_ptr<OutputSink> sink) {
    std::lock_guard lock(g_sink_mutex);
    std::swap(g_sink, sink);
    return sink;
}

void write(Stream stream, std::string_view text) {
    if (!text.empty()) current_sink()->write(stream, text);
}

bool is_terminal(Stream stream) { return current_sink()->is_terminal(stream); }

}  // namespace zolt::util
