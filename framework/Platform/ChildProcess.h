#pragma once
// A program run as a child process, with a pipe to its standard input and one
// from its standard output; its standard error is this process's. The
// benchmarks run the simulated back-end this way where its threads must not
// count as this process's CPU time.
#include <memory>
#include <string>
#include <vector>

namespace QX {
namespace os {

class ChildProcess {
public:
    // Starts program (a path, not looked up) with the arguments.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    // finish(), unless it ran already.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // The next line of its output without the line break; false once its
    // output has ended (or it did not start). One reader at a time, which
    // has stopped reading before finish().
    bool readLine(std::string& line);
    // Closes its standard input: a program that reads it to the end ends.
    void endInput();
    // endInput(), then waits for the program to end. Its exit status; -1 when
    // it did not start or did not exit normally.
    int finish();

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

} // namespace os
} // namespace QX
