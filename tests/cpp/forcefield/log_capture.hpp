#pragma once
// Captures the lines written to the process logger while it is alive (the console sink is
// detached meanwhile and restored afterwards).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "zolt/util/log.hpp"

namespace zolt::forcefield::test {

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
};

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogLine> lines;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<CaptureSink>()) {
        auto& log = util::logger();
        saved_ = log.sinks();
        log.sinks() = {sink_};
    }
    ~LogCapture() { util::logger().sinks() = saved_; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return sink_->lines; }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : sink_->lines) out.push_back(l.text);
        return out;
    }
    // The status word of the closing report ("Reason: ..."), or "<none>".
    std::string reason() const {
        for (const auto& l : sink_->lines) {
            if (l.text.starts_with("Reason: ")) return l.text.substr(8, l.text.find(' ', 8) - 8);
        }
        return "<none>";
    }

private:
    std::shared_ptr<CaptureSink> sink_;
    std::vector<spdlog::sink_ptr> saved_;
};

}  // namespace zolt::forcefield::test
