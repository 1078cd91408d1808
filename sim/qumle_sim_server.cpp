// The simulated historical-data server as a program:
//   qumle_sim_server [--port N] [--stream TICKER RATE]
// prints "PORT <n>" once listening and runs until its stdin reaches EOF, so a
// parent that dies takes it down. --stream TICKER RATE follows a bar request
// with ticker id TICKER by RATE replies a second of one bar each (bar 0 of
// the default replies, send flag 0, the ticker id and the contract as they
// came) on its connection until that connection ends, after the request's
// usual answer.
#include "sim/HistoricalServer.h"
#include "sim/PacedStreams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    sim::HistoricalServer::Options options;
    int32_t streamTicker = 0;
    double streamRate = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--stream") == 0 && i + 2 < argc) {
            streamTicker = std::atoi(argv[++i]);
            streamRate = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: qumle_sim_server [--port N] [--stream TICKER RATE]\n");
            return 2;
        }
    }
    sim::HistoricalServer server(options);
    sim::PacedStreams streams;
    if (streamRate > 0) {
        server.setRequestHandler(
            [&server, &streams, streamTicker, streamRate](const sim::Request& request, int connection) {
                if (request.code == sim::kBarRequest && request.items.size() == 1 &&
                    request.items[0].tickerId == streamTicker) {
                    const std::string bar = sim::barReply(streamTicker, request.items[0].contract, 1, 0);
                    streams.start(streamRate, [&server, connection, bar] { return server.send(bar, connection); });
                }
                return false; // the default rules answer it
            });
    }
    if (!server.start()) {
        std::fprintf(stderr, "qumle_sim_server: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(options.port));
        return 1;
    }
    std::printf("PORT %u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    // The streams send through the server: they end first.
    streams.stop();
    server.stop();
    return 0;
}
