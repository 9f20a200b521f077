#include "zolt/util/log.hpp"

#include <mutex>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include "zolt/util/output.hpp"

namespace zolt::util {
namespace {
constexpr const char* kLoggerName = "zolt";
std::mutex g_log_mutex;

// Formatted records go to the output stream of the core's output channel. No lock of its own:
// the channel takes care of concurrent writers, and holding one while a host sink waits for
// its own lock could deadlock.
class OutputChannelSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t text;
        formatter_->format(msg, text);
        write(Stream::out, std::string_view(text.data(), text.size()));
    }
    void flush_() override {}
};

}  // namespace

bool install_console_logger() {
    std::lock_guard lock(g_log_mutex);
    if (spdlog::get(kLoggerName)) return false;
    auto log = std::make_shared<spdlog::logger>(kLoggerName, std::make_shared<OutputChannelSink>());
    log->set_pattern("%v");
    log->set_level(spdlog::level::info);
    log->flush_on(spdlog::level::info);
    spdlog::register_logger(log);
    return true;
}

spdlog::logger& logger() {
    if (auto log = spdlog::get(kLoggerName)) return *log;
    install_console_logger();
    return *spdlog::get(kLoggerName);
}

}  // namespace zolt::util
