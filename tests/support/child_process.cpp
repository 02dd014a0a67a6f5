/*
 * Starts a program as a separate process for end-to-end tests, with stdout and stderr going to
 * fresh files under /tmp and stdin read from /dev/null. A test can then poll or wait for the exit
 * status, send signals and read the captured output. The status is cached in status_ once waitpid
 * reports it, and Running, Signal and the destructor all reach it through WaitForExit. The
 * destructor kills a child that is still running and deletes both capture files. TempFolder and
 * the layout helpers build throwaway folder trees for the program to run in, and the second helper
 * also copies shipped resource files into the program folder.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
// Reads the file in binary mode, so the captured output comes back byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::string& folder,
                           const std::vector<std::string>& env, const std::vector<std::string>& args) {
  // Built before the fork: the child only execs.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // mkstemp rewrites the six X's in place, so the templates are writable arrays and their
  // filled-in names are stored only after the call.
  char outTemplate[] = "/tmp/tk_child_out_XXXXXX";
  char errTemplate[] = "/tmp/tk_child_err_XXXXXX";
  const int out = mkstemp(outTemplate);
  const int err = mkstemp(errTemplate);
  outPath_ = outTemplate;
  errPath_ = errTemplate;
  // Both files are opened before the fork so the child inherits the descriptors; the parent keeps
  // only the paths.
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    // Exit code 126 tells the test that the folder could not be entered, apart from 127 when execv
    // fails.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Headless unless a test asks otherwise: a desktop in the test's own
    // environment must not put the program's windows on it.
    static char headless[] = "TK_HEADLESS=1";
    // putenv keeps the pointer it is given, hence the static buffer; the test's pairs come
    // afterwards so one of them can override TK_HEADLESS.
    putenv(headless);
    for (const std::string& pair : env) putenv(const_cast<char*>(pair.c_str()));
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes its copies; the child writes through its own.
  close(out);
  close(err);
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    kill(pid_, SIGKILL);
    // Reaps the killed child so that status_ is set and no zombie is left behind.
    WaitForExit(5000);
  }
  std::remove(outPath_.c_str());
  std::remove(errPath_.c_str());
}

int ChildProcess::WaitForExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  // A reaped child cannot be waited for again, so the cached status answers every later call.
  if (status_ >= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Example: exit(3) gives 3, and death by SIGKILL (9) gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // Polls every 10 ms until the deadline; a timeout of 0 checks once.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// WaitForExit(0) checks once without waiting, so a child that has ended is reaped here and
// reported as not running.
bool ChildProcess::Running() { return pid_ > 0 && WaitForExit(0) < 0; }

void ChildProcess::Signal(int signal) {
  if (Running()) kill(pid_, signal);
}

std::string ChildProcess::Stderr() const { return ReadAll(errPath_); }
std::string ChildProcess::Stdout() const { return ReadAll(outPath_); }

TempFolder::TempFolder() {
  char folder[] = "/tmp/tk_test_XXXXXX";
  // When mkdtemp fails, path_ stays empty and the destructor removes nothing.
  if (mkdtemp(folder) != nullptr) path_ = folder;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string MakeXPlaneTree(const std::string& root, bool withExe) {
  namespace fs = std::filesystem;
  const fs::path program = fs::path(root) / "Resources" / "plugins" / "Tavelkor";
  fs::create_directories(program);
  fs::create_directories(fs::path(root) / "Aircraft");
  // A single zero byte makes the file exist without it being a real program.
  if (withExe) std::ofstream(fs::path(root) / "X-Plane.exe").put('\0');
  return program.string();
}

std::string MakeXPlaneTreeWithData(const std::string& root) {
  namespace fs = std::filesystem;
  const std::string program = MakeXPlaneTree(root);
  std::error_code ignored;
  for (const char* shipped : {"data", "sounds"}) {
    // Errors go into the ignored code: a missing source folder yields no entries, and a target
    // file that already exists is left as it is.
    for (const auto& entry : fs::directory_iterator(fs::path(TK_SOURCE_DIR) / "res" / shipped, ignored))
      fs::copy_file(entry.path(), fs::path(program) / entry.path().filename(), ignored);
  }
  return program;
}
