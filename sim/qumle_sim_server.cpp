// The simulated historical-data server as a program:
//   qumle_sim_server [--port N]
// prints "PORT <n>" once listening and runs until its stdin reaches EOF, so a
// parent that dies takes it down.
#include "sim/HistoricalServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    sim::HistoricalServer::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: qumle_sim_server [--port N]\n");
            return 2;
        }
    }
    sim::HistoricalServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "qumle_sim_server: cannot listen on 127.0.0.1:%u\n",
                     static_cast<unsigned>(options.port));
        return 1;
    }
    std::printf("PORT %u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    server.stop();
    return 0;
}
