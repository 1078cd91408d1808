// Ending the process while a callback of the library is busy: main returns
// while the disconnected callback reconnects to a host that never answers
// (logging as it goes). The process must end at once, not wait for the
// callback's thread.
//
//   qumle_exit_timing           runs the scenario in a child and times it
//   qumle_exit_timing child     the scenario itself
#include "qumle/qumle.h"

#include "sim/HistoricalServer.h"
#include "tests/framework/TestServer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr long long kLimitMs = 1500; // the reconnect alone waits 2000 ms

std::atomic<bool> g_connected{false};
std::atomic<bool> g_reconnecting{false};
uint16_t g_silentPort = 0;

void onConnected(void*)
{
    g_connected = true;
}

void onDisconnected(void* handle)
{
    g_reconnecting = true;
    QUMLEConnect(handle, "127.0.0.1", g_silentPort);
}

int child()
{
    // Never destroyed: it must still leave the connect pending while the
    // process ends.
    static qxtest::PendingTarget* const silent = new qxtest::PendingTarget;
    if (!silent->ready()) {
        std::printf("SKIP: this system never left a loopback connect pending\n");
        return 0;
    }
    g_silentPort = silent->port();
    static sim::HistoricalServer* const server = new sim::HistoricalServer;
    if (!server->start())
        return 3;
    void* handle = QUMLECreate();
    QUMLECallbacks table = {};
    table.connected = &onConnected;
    table.disconnected = &onDisconnected;
    QUMLESetCallback(handle, &table);
    if (QUMLEConnect(handle, "127.0.0.1", server->port()) != 1)
        return 4;
    for (int i = 0; i < 5000 && !g_connected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QUMLEDisconnect(handle);
    for (int i = 0; i < 5000 && !g_reconnecting; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return g_reconnecting ? 0 : 5; // the callback is inside its connect now
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "child") == 0)
        return child();
    const std::string command = std::string("\"") + argv[0] + "\" child";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("the process ended %lld ms after it was started (status %d)\n", ms, status);
    if (status != 0) {
        std::printf("FAILED: exit status %d\n", status);
        return 1;
    }
    if (ms > kLimitMs) {
        std::printf("FAILED: ending the process waited for the callback's thread\n");
        return 1;
    }
    return 0;
}
