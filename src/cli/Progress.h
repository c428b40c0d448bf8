#pragma once
// A one-line progress display on stderr, shown only when stderr is a terminal.
#include <cstddef>
#include <string>

namespace tw::cli {

class TTerminalProgress {
  public:
    explicit TTerminalProgress(std::string label);
    ~TTerminalProgress();  // Finish()
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;

    void Update(size_t done, size_t total);
    // Ends the bar's line, so that what is printed next starts on a line of its own.
    void Finish();

  private:
    std::string label_;
    bool enabled_;
    bool shown_ = false;
};

}  // namespace tw::cli
