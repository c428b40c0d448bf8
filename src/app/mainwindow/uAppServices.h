#pragma once
// What the main window needs from the user and the desktop, behind small interfaces: the
// program answers with message boxes and file dialogs, tests script the answers and record
// the questions.
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace tw {

enum class TAnswer { Yes, No, Cancel };

class TPrompts {
  public:
    virtual ~TPrompts() = default;
    // Yes / No / Cancel question ("Project has been modified...").
    virtual TAnswer AskYesNoCancel(const QString& title, const QString& text) = 0;
    // A warning with Yes and No; true only for Yes.
    virtual bool AskYesNo(const QString& title, const QString& text) = 0;
    // One line of text; nothing when cancelled.
    virtual std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                           const QString& initial) = 0;
    // A file to open; an empty text when cancelled.
    virtual QString ChooseOpenFile(const QString& caption, const QString& filter) = 0;
    // A file to save; an empty text when cancelled. The dialog asks before overwriting.
    virtual QString ChooseSaveFile(const QString& caption, const QString& filter,
                                   const QString& proposed) = 0;
    virtual void ShowError(const QString& text) = 0;
    virtual void ShowInfo(const QString& title, const QString& text) = 0;
};

// Opening documents, folders and web addresses in the user's programs.
class TDesktop {
  public:
    virtual ~TDesktop() = default;
    // False when no program took it.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// A monotonic millisecond clock (64 bits: it does not wrap while the program runs).
using TClock = std::function<uint64_t()>;
inline uint64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace tw
