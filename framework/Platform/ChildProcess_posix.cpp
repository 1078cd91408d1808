/*
 * Spawns a program with pipes on its standard input and output and keeps this process's ends and
 * the pid in Native, from which the other methods work. The constructor fills Native only once the
 * spawn has succeeded; after a failure at any step the fields stay -1 and the later calls return
 * at once. endInput() gives the program its end of input, and finish() does that first, then waits
 * for the program and collects its status.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace QX {
namespace os {

struct ChildProcess::Native {
    pid_t pid = -1;
    int input = -1;  // our end of the program's standard input
    int output = -1; // our end of its standard output
};

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Both ends close on exec: the program gets only the copies made for it, so
// it sees the end of its input once this process closes its end.
bool closeOnExecPipe(int (&ends)[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : m_native(std::make_unique<Native>())
{
    int in[2];
    int out[2];
    if (!closeOnExecPipe(in))
        return;
    if (!closeOnExecPipe(out)) {
        closeFd(in[0]);
        closeFd(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The program has its own copies by now. While this process still held out[1], readLine()
    // would never see the end of the output.
    closeFd(in[0]);
    closeFd(out[1]);
    if (spawned != 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        return;
    }
    m_native->pid = pid;
    m_native->input = in[1];
    m_native->output = out[0];
}

ChildProcess::~ChildProcess()
{
    finish();
}

bool ChildProcess::started() const
{
    return m_native->pid > 0;
}

bool ChildProcess::readLine(std::string& line)
{
    line.clear();
    if (m_native->output < 0)
        return false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(m_native->output, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // End of output or a read error. A last line without a line break still counts: "a\nb"
        // gives "a", then "b", then false.
        if (n <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

void ChildProcess::endInput()
{
    closeFd(m_native->input);
}

int ChildProcess::finish()
{
    if (m_native->pid <= 0)
        return -1;
    endInput();
    int status = 0;
    pid_t r = -1;
    do {
        r = ::waitpid(m_native->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // The pid is used up once waited for. Clearing it makes a later finish(), such as the
    // destructor's, return -1 without waiting, and started() turns false.
    m_native->pid = -1;
    closeFd(m_native->output);
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace os
} // namespace QX
