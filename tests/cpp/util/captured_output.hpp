#pragma once
// An output sink that keeps what the core prints, per stream, for tests to read.
#include <mutex>
#include <string>

#include "zolt/util/output.hpp"

namespace zolt::test {

class CapturedOutput final : public util::OutputSink {
public:
    std::string text[2];   // indexed by util::Stream
    std::string both;      // the two streams interleaved in write order
    bool terminal = false;

    void write(util::Stream stream, std::string_view part) override {
        std::lock_guard lock(mutex_);
        text[static_cast<int>(stream)].append(part);
        both.append(part);
    }
    bool is_terminal(util::Stream) override { return terminal; }

private:
    std::mutex mutex_;
};

}  // namespace zolt::test
