#pragma once

#include "TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quorvel::test {

struct CliResult {
    int status = -1;  // the exit status; -1 when killed by a signal
    std::string out;
    std::string err;
};

// A program run as a child process working in dir; its stdout and stderr go to the files
// ".out" and ".err" there; its stdin reads the file input when given. argv[0] is the
// program's path.
class CliProcess {
public:
    CliProcess(const TempDir& dir, std::vector<std::string> argv, const std::string& input = {}) : dir_(dir) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        const int out = ::open((dir / ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((dir / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
        if (!input.empty()) {
            const int in = ::open(input.c_str(), O_RDONLY);
            if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) ::_exit(127);
        }
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }

    void signal(int sig) const { ::kill(pid_, sig); }
    bool running() const {
        int status = 0;
        if (reaped_ || ::waitpid(pid_, &status, WNOHANG) != pid_) return !reaped_;
        reap(status);
        return false;
    }
    CliResult wait() const {
        int status = 0;
        if (!reaped_ && ::waitpid(pid_, &status, 0) == pid_) reap(status);
        return {exitStatus_, readFile(dir_ / ".out"), readFile(dir_ / ".err")};
    }

private:
    void reap(int status) const {
        reaped_ = true;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const TempDir& dir_;
    pid_t pid_ = -1;
    mutable bool reaped_ = false;
    mutable int exitStatus_ = -1;
};

}  // namespace quorvel::test
