#pragma once
// The HTML Help compiler of the CHM export: where it is (remembered per user in settings.ini),
// asking the user for it, running it and checking that it wrote the compiled file. On Linux the
// compiler is chmcmd (Free Pascal), which reads the same project files as hhc.exe.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/uErrors.h"
#include "publish/uProcess.h"

namespace tw {

// The name of the compiled file the project file asks for.
inline constexpr const char* kChmCompiledFile = "help.chm";

// Raised when the user declines to locate the compiler: the export ends without an error
// message (the window shows "CHM export cancelled").
class TChmExportCancelled : public TError {
  public:
    using TError::TError;
};

// What the file dialog that asks for the compiler shows.
struct TCompilerFileRequest {
    std::string title;
    // Filter label and its space-separated name patterns, in order.
    std::vector<std::pair<std::string, std::string>> filters;
    std::string fileName;       // suggested file name
    std::string initialFolder;  // "" for the dialog's own choice
};

// The questions the CHM export asks. The window answers with dialogs and message boxes; the
// command line answers without asking.
class TChmUserPrompts {
  public:
    virtual ~TChmUserPrompts() = default;
    virtual void Inform(const std::string& message) = 0;    // information, OK button
    virtual void Warn(const std::string& message) = 0;      // warning, OK button
    virtual bool AskYesNo(const std::string& message) = 0;  // error with Yes and No; true for Yes
    // The file the user chose, "" when the dialog was cancelled.
    virtual std::string ChooseFile(const TCompilerFileRequest& request) = 0;
};

// settings.ini in the user's configuration folder, which is created when missing.
std::string SettingsIniPath();
// The stored compiler path ([CHM] HhcPath, trimmed), or "" when none is stored or the file
// cannot be read.
std::string LoadHhcPath();
// Stores the compiler path; other sections and keys of the file are kept. Raises TError when
// the file cannot be written.
void SaveHhcPath(const std::string& path);

// Whether a file name is one the compiler goes by: chmcmd, hhc or hhc.exe (any letter case).
bool IsCompilerFileName(const std::string& fileName);

// The compiler to run, "" when none is found: the stored path when that file still exists,
// then hhc or chmcmd beside the executable, then chmcmd or hhc on PATH.
std::string FindHhc();

// Asks for the compiler until the user chooses an existing file with a compiler's name (each
// wrong choice is answered with a warning) or cancels (no value). A chosen file is stored.
std::optional<std::string> AskForHhc(TChmUserPrompts& prompts);

// Runs the program with the argument vector (no shell) in the working folder, standard input
// from /dev/null, and waits for it at most timeoutMs (0: no limit; see RunProgram). Raises
// TProcessStartError when the program path is blank, the file does not exist or it cannot be
// started.
TProcessResult RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, int timeoutMs = 0);

// Finds (or asks for) the compiler and compiles the project file in the output folder. Returns
// the path of the compiled file. The compiler gets timeoutMs (0: ChildTimeoutMs of the size of
// the output folder) and is ended when it runs longer. Raises TChmExportCancelled when the user
// declines to locate the compiler, and TError with the compiler's output when it fails, runs
// out of time or writes no new compiled file; the compiled file of an earlier export is then
// put back.
std::string CompileChm(const std::string& projectFile, const std::string& outputFolder,
                       TChmUserPrompts& prompts, int timeoutMs = 0);

}  // namespace tw
