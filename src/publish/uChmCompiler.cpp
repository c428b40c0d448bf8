/*
 * Finds, remembers and runs the external compiler that turns a generated help project into a
 * compiled help file. CompileChm takes a path stored in settings.ini, else a compiler beside the
 * executable, else one on PATH, and asks the user through TChmUserPrompts when none is found.
 * RunCompiler moves any earlier compiled file aside with TPreviousCompiledFile, runs the compiler
 * with a timeout, and keeps the new file only when the run exited with status 0 and wrote a file
 * with the expected header. Otherwise the old file comes back and a TError carries the reason and
 * the end of the compiler's output. A compiler that cannot be started leads to one offer to choose
 * another.
 */
#include "publish/uChmCompiler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "i18n/translation.h"
#include "model/uFileUtils.h"
#include "model/uTextUtils.h"

namespace tw {

namespace {

// Section and key under which the chosen compiler path is stored in settings.ini.
constexpr const char* kIniSection = "CHM";
constexpr const char* kIniKey = "HhcPath";
// The compiler's output kept in an error message (its end, where the reason is).
constexpr size_t kMaxReportedOutput = 4000;

bool IsSectionLine(const std::string& trimmed) {
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

bool IsSection(const std::string& trimmed, std::string_view name) {
    // The name is trimmed and compared case-insensitively, so "[ chm ]" is the CHM section.
    return IsSectionLine(trimmed) && SameText(Trim(trimmed.substr(1, trimmed.size() - 2)), name);
}

// The key of a "key=value" line, "" for other lines.
std::string KeyOf(const std::string& trimmed) {
    size_t eq = trimmed.find('=');
    return eq == std::string::npos ? std::string() : Trim(trimmed.substr(0, eq));
}

std::string IniValue(const std::string& text, std::string_view section, std::string_view key) {
    // Lines outside the section, blank lines and ';' comments are ignored; the first matching key
    // wins and its value is trimmed. "[chm]\nHhcPath = x" gives "x".
    bool inSection = false;
    for (const std::string& raw : SplitLines(text)) {
        std::string line = Trim(raw);
        if (IsSectionLine(line)) {
            inSection = IsSection(line, section);
        } else if (inSection && !line.empty() && line.front() != ';' &&
                   SameText(KeyOf(line), key)) {
            return Trim(line.substr(line.find('=') + 1));
        }
    }
    return "";
}

// The text with the key set in the section (added where missing); other lines stay.
std::string WithIniValue(const std::string& text, std::string_view section, std::string_view key,
                         const std::string& value) {
    const std::string entry = std::string(key) + "=" + value;
    std::vector<std::string> out;
    bool inSection = false, sawSection = false, written = false;
    for (const std::string& raw : SplitLines(text)) {
        std::string line = Trim(raw);
        if (IsSectionLine(line)) {
            // Leaving the target section without having written the key puts the entry at that
            // section's end, before the next header.
            if (inSection && !written) {
                out.push_back(entry);
                written = true;
            }
            inSection = IsSection(line, section);
            sawSection = sawSection || inSection;
        } else if (inSection && SameText(KeyOf(line), key) && line.front() != ';') {
            if (!written) out.push_back(entry);
            written = true;
            continue;
        }
        // Other lines keep their original, untrimmed text.
        out.push_back(raw);
    }
    // The entry is still missing when the section ran to the end of the text or never appeared; a
    // new section gets a blank separator line first unless the text already ends blank.
    if (!written) {
        if (!sawSection) {
            if (!out.empty() && !Trim(out.back()).empty()) out.push_back("");
            out.push_back("[" + std::string(section) + "]");
        }
        out.push_back(entry);
    }
    std::string result;
    // Lines are rejoined with LF only, whatever breaks the file used before.
    for (const std::string& line : out) result += line + "\n";
    return result;
}

std::string Tail(const std::string& text, size_t limit) {
    std::string trimmed = Trim(text);
    if (trimmed.size() <= limit) return trimmed;
    size_t from = trimmed.size() - limit;
    // Start at a line, and never inside a UTF-8 sequence.
    size_t nl = trimmed.find('\n', from);
    // The cut moves forward to the next line start; if the only line break is the last byte, it
    // stays mid-line. With a limit of 4000 over 10000 bytes, the kept text starts at the first
    // line after byte 6000.
    if (nl != std::string::npos && nl + 1 < trimmed.size()) from = nl + 1;
    while (from < trimmed.size() && (static_cast<unsigned char>(trimmed[from]) & 0xC0) == 0x80)
        ++from;
    return "...\n" + trimmed.substr(from);
}

// The bytes of the regular files below a folder (what the compiler has to read).
std::uintmax_t FolderSize(const std::string& folder) {
    std::uintmax_t total = 0;
    std::error_code ec;
    // The error_code overloads stop the walk at an unreadable folder or entry, keeping what was
    // summed so far instead of throwing.
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) total += it->file_size(sizeError);
    }
    return total;
}

// Whether the file looks like a compiled help file (an ITSF header).
bool IsCompiledHelpFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of any child process, such as the compiler.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[4] = {};
    ssize_t n = ::read(fd, magic, sizeof magic);
    ::close(fd);
    // A short read, from an empty or truncated file, counts as not compiled.
    return n == 4 && std::memcmp(magic, "ITSF", 4) == 0;
}

// Keeps the compiled file of an earlier export aside while the compiler runs (a failing
// compiler may truncate it) and puts it back unless the new one is accepted.
class TPreviousCompiledFile {
  public:
    explicit TPreviousCompiledFile(std::string path)
        : FPath(std::move(path)), FSaved(FPath + ".previous") {
        // After a killed run, X.chm is truncated but X.chm.previous still has the header, so the
        // truncated file is removed and the saved one is what gets restored.
        if (!IsCompiledHelpFile(FPath) && IsCompiledHelpFile(FSaved)) {
            // A run that was killed while compiling left the good copy aside: it stays the one
            // to put back.
            std::remove(FPath.c_str());
            FHeld = true;
            return;
        }
        std::remove(FSaved.c_str());
        // FHeld stays false when there was no file to move aside, and then nothing is restored
        // later.
        FHeld = std::rename(FPath.c_str(), FSaved.c_str()) == 0;
    }
    ~TPreviousCompiledFile() {
        if (FKeepNew) {
            if (FHeld) std::remove(FSaved.c_str());
        } else {
            std::remove(FPath.c_str());
            // On failure the new output is removed, whatever it holds, before the held file is
            // renamed back; with nothing held, no compiled file is left.
            if (FHeld) std::rename(FSaved.c_str(), FPath.c_str());
        }
    }
    TPreviousCompiledFile(const TPreviousCompiledFile&) = delete;
    TPreviousCompiledFile& operator=(const TPreviousCompiledFile&) = delete;
    void KeepNew() { FKeepNew = true; }

  private:
    std::string FPath, FSaved;
    bool FHeld = false;
    bool FKeepNew = false;
};

// Runs the compiler once on the project file and checks its result.
std::string RunCompiler(const std::string& compiler, const std::string& projectFile,
                        const std::string& outputFolder, int timeoutMs) {
    const std::string compiled = JoinPath(outputFolder, kChmCompiledFile);
    // Constructed before the run, so its destructor settles which file remains whether this
    // returns or throws, including a TProcessStartError from RunAndWait.
    TPreviousCompiledFile previous(compiled);
    TProcessResult result = RunAndWait(compiler, {projectFile}, outputFolder, timeoutMs);
    std::string reason;
    // A timeout, a signal, a non-zero status or output without the expected header each fail the
    // run; a status of 0 alone is not trusted.
    if (result.timedOut)
        reason =
            Translate("The HTML Help compiler did not finish within") + " " +
            DescribeTimeout(timeoutMs) + " " +
            Translate("and was stopped (TOMEWISE_CHILD_TIMEOUT or --timeout give it more time)");
    else if (!result.exited)
        reason = Translate("The HTML Help compiler was ended by signal") + " " +
                 std::to_string(result.status);
    else if (result.status != 0)
        reason = Translate("The HTML Help compiler failed with exit status") + " " +
                 std::to_string(result.status);
    else if (!IsCompiledHelpFile(compiled))
        reason = Translate("The HTML Help compiler did not write") + " " + kChmCompiledFile;
    if (reason.empty()) {
        previous.KeepNew();
        return compiled;
    }
    // Only the end of the output is kept; with no output, the message ends with a full stop
    // instead of a colon.
    std::string output = Tail(result.output, kMaxReportedOutput);
    throw TError(output.empty() ? reason + "." : reason + ":\n" + output);
}

}  // namespace

std::string SettingsIniPath() {
    // EnsureDir creates the config folder, so even reading the setting creates it.
    return JoinPath(EnsureDir(UserConfigDir()), "settings.ini");
}

std::string LoadHhcPath() {
    try {
        std::string path = SettingsIniPath();
        return FileExists(path) ? IniValue(ReadTextFile(path), kIniSection, kIniKey)
                                : std::string();
    } catch (const std::exception&) {
        return "";  // an unreadable settings file stores nothing
    }
}

void SaveHhcPath(const std::string& path) {
    std::string ini = SettingsIniPath();
    std::string text;
    // A file that is not valid UTF-8 is replaced by one holding only the CHM section; other read
    // errors propagate.
    if (FileExists(ini)) {
        try {
            text = ReadTextFile(ini);
        } catch (const TInvalidUtf8Error&) {
            text.clear();  // not ours to keep: it was not readable as settings either
        }
    }
    // Trimmed before saving, matching the trimmed value IniValue reads back.
    WriteTextFile(ini, WithIniValue(text, kIniSection, kIniKey, Trim(path)));
}

bool IsCompilerFileName(const std::string& fileName) {
    return SameText(fileName, "chmcmd") || SameText(fileName, "hhc") ||
           SameText(fileName, "hhc.exe");
}

std::string FindHhc() {
    std::string stored = LoadHhcPath();
    // A stored path is used only if the file still exists; otherwise the search goes on as if
    // nothing were stored.
    if (!stored.empty() && FileExists(stored)) return stored;
    // Beside the executable "hhc" is tried first; on PATH the order is reversed.
    for (const char* name : {"hhc", "chmcmd"}) {
        std::string beside = JoinPath(ExecutableDir(), name);
        if (IsExecutableFile(beside)) return beside;
    }
    for (const char* name : {"chmcmd", "hhc"}) {
        std::string found = FindOnPath(name);
        if (!found.empty()) return found;
    }
    return "";
}

std::optional<std::string> AskForHhc(TChmUserPrompts& prompts) {
    TCompilerFileRequest request;
    request.title = Translate("Locate the HTML Help compiler (hhc.exe)");
    request.filters = {{Translate("HTML Help compiler (chmcmd, hhc)"), "chmcmd hhc hhc.exe"},
                       {Translate("All files"), "*"}};
    request.fileName = "chmcmd";
    request.initialFolder = "/usr/bin";
    // Loops until the user picks an existing file with an accepted name, or cancels with an empty
    // choice, which gives nullopt.
    while (true) {
        std::string chosen = prompts.ChooseFile(request);
        if (chosen.empty()) return std::nullopt;
        chosen = ExpandFileName(chosen);
        // The name is checked against the accepted names before existence, so a wrong file is
        // refused even when it exists.
        if (!IsCompilerFileName(ExtractFileName(chosen))) {
            prompts.Warn(Translate("Please select the HTML Help compiler file named hhc.exe."));
            continue;
        }
        if (!FileExists(chosen)) {
            prompts.Warn(Translate("The selected file does not exist."));
            continue;
        }
        try {
            SaveHhcPath(chosen);
        } catch (const std::exception& e) {
            // The export can still use the compiler; only remembering it failed.
            prompts.Warn(Translate("The location of the HTML Help compiler could not be saved:") +
                         "\n" + e.what());
        }
        return chosen;
    }
}

TProcessResult RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, int timeoutMs) {
    // A blank or missing program raises TProcessStartError, the one error CompileChm offers to
    // recover from by choosing another compiler.
    if (Trim(program).empty() || !FileExists(program))
        throw TProcessStartError(Translate("The HTML Help compiler was not found at:") + "\n" +
                                 program);
    return RunProgram(program, arguments, workingFolder, timeoutMs);
}

std::string CompileChm(const std::string& projectFile, const std::string& outputFolder,
                       TChmUserPrompts& prompts, int timeoutMs) {
    // A non-positive timeout is derived from the bytes in the output folder, so larger projects
    // get more time.
    if (timeoutMs <= 0) timeoutMs = ChildTimeoutMs(FolderSize(outputFolder));
    const std::string cancelled = "CHM export was cancelled because hhc.exe was not selected.";
    std::string compiler = FindHhc();
    if (compiler.empty()) {
        prompts.Inform(
            Translate("Tomewise could not find the HTML Help compiler (hhc.exe).") + "\n\n" +
            Translate("Please select hhc.exe from the HTML Help Workshop folder.") + "\n" +
            Translate("Tomewise will remember this location for future CHM exports."));
        std::optional<std::string> chosen = AskForHhc(prompts);
        if (!chosen) throw TChmExportCancelled(cancelled);
        compiler = *chosen;
    }
    try {
        return RunCompiler(compiler, projectFile, outputFolder, timeoutMs);
    } catch (const TProcessStartError& e) {
        // Only a compiler that could not run is worth replacing; one that ran and failed
        // reported why (its output is in the error).
        std::string question =
            Translate("Tomewise could not execute the configured HTML Help compiler:") + "\n" +
            compiler + "\n\n" + e.what() + "\n\n" +
            Translate("Would you like to select a different hhc.exe file?");
        // Declining rethrows the original start error.
        if (!prompts.AskYesNo(question)) throw;
    }
    // The replacement is tried once; any failure of that second run propagates.
    std::optional<std::string> chosen = AskForHhc(prompts);
    if (!chosen) throw TChmExportCancelled(cancelled);
    return RunCompiler(*chosen, projectFile, outputFolder, timeoutMs);
}

}  // namespace tw
