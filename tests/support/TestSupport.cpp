/*
 * Test helpers that create and remove scratch folders, read and write whole files byte for byte,
 * list a folder's entry names by fragment, and run a child program with its output captured.
 * RunProgram puts the child's stdout and stderr in files inside its own TempDir, reads them back
 * with ReadBytes after the child exits, and the folder is removed when the function returns.
 */
#include "TestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace twtest {

TempDir::TempDir() {
    // mkdtemp replaces the trailing six X's in place, so the buffer must be writable; tmpl.data()
    // gives a non-const char* for that.
    std::string tmpl = (fs::temp_directory_path() / "tomewise-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is simply left behind.
    fs::remove_all(path_, ec);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string SourceDir() { return TW_SOURCE_DIR; }
std::string BinDir() { return TW_BIN_DIR; }

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out, std::string* err) {
    TempDir scratch;
    // Output goes to files rather than pipes, so a chatty child cannot block on a full pipe while
    // the parent sits in waitpid.
    std::string outPath = scratch / "stdout", errPath = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens run in the child before exec and replace descriptors 1 and 2.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH when program has no slash; the environment is inherited, so
    // ScopedEnv settings reach the child.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Destroyed before the rc check so the actions are freed on the failure path too.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (out) *out = ReadBytes(outPath);
    if (err) *err = ReadBytes(errPath);
    // A child killed by a signal reports 128 plus its number, e.g. signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Returns bare names, not paths, in the directory iterator's order; a missing folder makes the
// iterator throw.
std::vector<std::string> FileNamesContaining(const std::string& folder, const std::string& fragment) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(fragment) != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

}  // namespace twtest
