/*
 * Starts a program with its standard input and output redirected to two anonymous pipes and keeps
 * the process handle and this process's pipe ends in Native. Those are stored only after
 * CreateProcessA has succeeded, so a null process handle means there is nothing to wait for.
 * finish() ends the program's input before it waits without a time limit, then reads the exit code
 * and closes what is left.
 */
#include "ChildProcess.h"

#include <windows.h>

namespace QX {
namespace os {

struct ChildProcess::Native {
    HANDLE process = nullptr;
    HANDLE input = nullptr;  // our end of the program's standard input
    HANDLE output = nullptr; // our end of its standard output
};

namespace {

void closeHandle(HANDLE& h)
{
    if (h != nullptr)
        CloseHandle(h);
    h = nullptr;
}

// One argument quoted as the C runtime splits a command line: backslashes
// are literal except before a quote.
std::string quoted(const std::string& argument)
{
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Only now is it known what follows the pending backslashes. Before a quote they are
        // doubled and one more escapes the quote, so one backslash and a quote become 1 * 2 + 1 =
        // 3 backslashes and the quote; before other characters they stay as they were.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : m_native(std::make_unique<Native>())
{
    SECURITY_ATTRIBUTES inheritable = {};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE childInput = nullptr;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE childOutput = nullptr;
    if (!CreatePipe(&childInput, &input, &inheritable, 0))
        return;
    if (!CreatePipe(&output, &childOutput, &inheritable, 0)) {
        closeHandle(childInput);
        closeHandle(input);
        return;
    }
    // The program inherits only its own ends, so it sees the end of its
    // input once this process closes its end.
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments)
        commandLine += " " + quoted(argument);
    PROCESS_INFORMATION info = {};
    // Handle inheritance has to be on (the TRUE) for the standard handles in startup to reach the
    // program.
    const BOOL created =
        CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // With childOutput still open here, ReadFile would go on waiting after the program had ended.
    closeHandle(childInput);
    closeHandle(childOutput);
    if (!created) {
        closeHandle(input);
        closeHandle(output);
        return;
    }
    CloseHandle(info.hThread);
    m_native->process = info.hProcess;
    m_native->input = input;
    m_native->output = output;
}

ChildProcess::~ChildProcess()
{
    finish();
}

bool ChildProcess::started() const
{
    return m_native->process != nullptr;
}

bool ChildProcess::readLine(std::string& line)
{
    line.clear();
    if (m_native->output == nullptr)
        return false;
    for (;;) {
        char c = 0;
        DWORD n = 0;
        if (!ReadFile(m_native->output, &c, 1, &n, nullptr) || n == 0)
            return !line.empty();
        if (c == '\n')
            return true;
        // Drops carriage returns wherever they stand, so "a\r\n" gives "a" and "a\rb" gives "ab".
        if (c != '\r')
            line.push_back(c);
    }
}

void ChildProcess::endInput()
{
    closeHandle(m_native->input);
}

int ChildProcess::finish()
{
    if (m_native->process == nullptr)
        return -1;
    endInput();
    WaitForSingleObject(m_native->process, INFINITE);
    DWORD status = 0;
    const bool exited = GetExitCodeProcess(m_native->process, &status) != FALSE;
    // With the handle null, the destructor's finish() returns at once after an explicit one.
    closeHandle(m_native->process);
    closeHandle(m_native->output);
    return exited ? static_cast<int>(status) : -1;
}

} // namespace os
} // namespace QX
