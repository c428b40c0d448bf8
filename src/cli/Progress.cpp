/*
 * Draws a 30-character bar on stderr, redrawn in place with a carriage return, and ends its line
 * once.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace tw::cli {

TTerminalProgress::TTerminalProgress(std::string label)
    : label_(std::move(label)), enabled_(::isatty(2) == 1) {}

TTerminalProgress::~TTerminalProgress() {
    Finish();
}

void TTerminalProgress::Finish() {
    // shown_ makes the destructor's call after an explicit Finish print nothing.
    if (!shown_) return;
    std::fputs("\n", stderr);
    std::fflush(stderr);
    shown_ = false;
}

void TTerminalProgress::Update(size_t done, size_t total) {
    if (!enabled_ || total == 0) return;
    constexpr int kWidth = 30;
    // 7 of 20 gives 10 '#' followed by 20 spaces.
    int filled = static_cast<int>(done * kWidth / total);
    std::fprintf(stderr, "\r%s [%.*s%*s] %zu/%zu", label_.c_str(), filled,
                 "##############################", kWidth - filled, "", done, total);
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace tw::cli
