#pragma once
// Helpers shared by the tests: temporary folders and file access.
#include <cstdlib>
#include <string>
#include <vector>

namespace twtest {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() joined with a relative part.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);  // creates folders

// The names of the entries of `folder` whose name contains `fragment` (a test's leftovers).
std::vector<std::string> FileNamesContaining(const std::string& folder, const std::string& fragment);

// The repository's root and the folder the executables and shipped data are built into.
std::string SourceDir();
std::string BinDir();

// Runs a program with arguments (no shell), returns its exit status; stdout and stderr are
// collected into the given strings.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out = nullptr,
               std::string* err = nullptr);

// Sets an environment variable (nullptr: removes it) for the object's lifetime; children
// started meanwhile inherit it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { hadOld_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace twtest
