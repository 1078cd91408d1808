// The simulated trading back-end as a program:
//   kvex_sim_server [--news N] [--heartbeats] [--stream TICKER RATE]
// prints "LOGIN <port>", "TRADE <port>", "MARKET_DATA <port>" (server id 3),
// "DOMESTIC_MARKET_DATA <port>" (server id 5) and, last, "UPDATE <port>" once
// every server listens, and runs until its stdin reaches EOF, so a parent
// that dies takes it down. --news N makes the news server push N items right
// after each subscription; --heartbeats prints "HEARTBEAT" for every
// heartbeat the login server receives (it answers them as ever); --stream
// TICKER RATE follows a tick subscription with ticker id TICKER, on either
// market-data server, by RATE ticks a second (market data 19, sampleTick(0),
// the ticker id and the contract as they came) on its connection until that
// connection ends, after the subscription's usual answer.
#include "sim/PacedStreams.h"
#include "sim/TradingBackEnd.h"
#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Streams the ticks of streamTicker's subscriptions on server's connections.
void streamTicks(sim::MarketDataServer& server, int32_t streamTicker, double rate, sim::PacedStreams& streams)
{
    server.setRequestHandler(
        [&server, &streams, streamTicker, rate](const sim::ClientMessage& message, int connection) {
            if (message.code == sim::kSubscribeMarketData && message.ints.at(0) == streamTicker) {
                const std::string tick = sim::marketDataReply(streamTicker, *message.contract, sim::sampleTick(0));
                streams.start(rate, [&server, connection, tick] { return server.send(tick, connection); });
            }
            return false; // the default rules answer it
        });
}

} // namespace

int main(int argc, char** argv)
{
    int newsItems = 0;
    bool heartbeats = false;
    int32_t streamTicker = 0;
    double streamRate = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--news") == 0 && i + 1 < argc) {
            newsItems = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--heartbeats") == 0) {
            heartbeats = true;
        } else if (std::strcmp(argv[i], "--stream") == 0 && i + 2 < argc) {
            streamTicker = std::atoi(argv[++i]);
            streamRate = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: kvex_sim_server [--news N] [--heartbeats] [--stream TICKER RATE]\n");
            return 2;
        }
    }
    sim::TradingBackEnd backEnd;
    sim::PacedStreams streams;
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
            return false; // the default rules answer it
        });
    }
    if (streamRate > 0) {
        streamTicks(backEnd.marketData(), streamTicker, streamRate, streams);
        streamTicks(backEnd.domesticMarketData(), streamTicker, streamRate, streams);
    }
    std::printf("LOGIN %u\nTRADE %u\nMARKET_DATA %u\nDOMESTIC_MARKET_DATA %u\nUPDATE %u\n",
                static_cast<unsigned>(backEnd.login().port()), static_cast<unsigned>(backEnd.trade().port()),
                static_cast<unsigned>(backEnd.marketData().port()),
                static_cast<unsigned>(backEnd.domesticMarketData().port()),
                static_cast<unsigned>(backEnd.update().port()));
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    // The streams send through the servers: they end first.
    streams.stop();
    backEnd.stop();
    return 0;
}
