// The simulated trading back-end as a program:
//   kvex_sim_server [--news N] [--heartbeats]
// prints "LOGIN <port>" and "UPDATE <port>" once every server listens and runs
// until its stdin reaches EOF, so a parent that dies takes it down. --news N
// makes the news server push N items right after each subscription;
// --heartbeats prints "HEARTBEAT" for every heartbeat the login server
// receives (it answers them as ever).
#include "sim/TradingBackEnd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int newsItems = 0;
    bool heartbeats = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--news") == 0 && i + 1 < argc) {
            newsItems = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--heartbeats") == 0) {
            heartbeats = true;
        } else {
            std::fprintf(stderr, "usage: kvex_sim_server [--news N] [--heartbeats]\n");
            return 2;
        }
    }
    sim::TradingBackEnd backEnd;
    if (!backEnd.start()) {
        std::fprintf(stderr, "kvex_sim_server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    backEnd.news().setItemsOnSubscribe(newsItems);
    if (heartbeats) {
        backEnd.login().setRequestHandler([](const sim::ClientMessage& message, int) {
            if (message.code == sim::kHeartbeat) {
                std::printf("HEARTBEAT\n");
                std::fflush(stdout);
            }
            return false;  // the default rules answer it
        });
    }
    std::printf("LOGIN %u\nUPDATE %u\n", static_cast<unsigned>(backEnd.login().port()),
                static_cast<unsigned>(backEnd.update().port()));
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    backEnd.stop();
    return 0;
}
