// Messages written with operator<<, as to std::cout and std::cerr:
//     velk_msg::cout(velk_msg::info) << "ret= " << ret << std::endl;
// Without a sink each insertion goes to std::cout or std::cerr as before
// (flushes included); with one, each insertion is formatted as those streams
// would format it and handed over at once, so that a message an operand
// writes while it is evaluated keeps its place in the line.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "message_out.h"

namespace velk_msg {

// Inline only: hidden, so that no library exports its own copy.
class __attribute__((visibility("hidden"))) stream_line {
public:
    stream_line(int level, int stream) : level_(level), stream_(stream) {
        std::ostream& s = stream == VELK_MSG_STDERR ? std::cerr : std::cout;
        if (!sink_installed()) {
            os_ = &s;
            return;
        }
        text_ = std::make_unique<std::ostringstream>();
        text_->copyfmt(s);  // a caller's std::cout settings shape the text as before
        text_->tie(nullptr);  // copied from std::cerr, it would flush std::cout
        os_ = text_.get();
    }
    stream_line(const stream_line&) = delete;
    stream_line& operator=(const stream_line&) = delete;

    template <class T>
    stream_line& operator<<(const T& v) {
        *os_ << v;
        return hand_over();
    }
    stream_line& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        *os_ << manipulator;
        return hand_over();
    }
    stream_line& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
        *os_ << manipulator;
        return *this;
    }

private:
    stream_line& hand_over() {
        if (text_ == nullptr) return *this;
        const std::string t = text_->str();
        if (t.empty()) return *this;
        text_->str(std::string());
        emit(level_, stream_, t.data(), t.size());
        return *this;
    }

    int level_, stream_;
    std::ostream* os_ = nullptr;
    std::unique_ptr<std::ostringstream> text_;  // only while a sink is installed
};

inline stream_line cout(int level) { return stream_line(level, VELK_MSG_STDOUT); }
inline stream_line cerr(int level) { return stream_line(level, VELK_MSG_STDERR); }

}  // namespace velk_msg
