#include "zolt/util/log.hpp"

#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>

namespace zolt::util {
namespace {
constexpr const char* kLoggerName = "zolt";
std::mutex g_log_mutex;
}  // namespace

bool install_console_logger() {
    std::lock_guard lock(g_log_mutex);
    if (spdlog::get(kLoggerName)) return false;
    auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    auto log = std::make_shared<spdlog::logger>(kLoggerName, sink);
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
