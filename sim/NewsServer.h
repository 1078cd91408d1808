#pragma once
// The simulated news server. No greeting. The subscription (83) is recorded
// and answered by items-on-subscribe news items 82 at once (none until set),
// item i being sampleNews(i); any other item goes out when the test pushes it.
#include "sim/TradingServer.h"

namespace sim {

class NewsServer : public TradingServer {
public:
    explicit NewsServer(Options options = Options());
    ~NewsServer() override;

    void setItemsOnSubscribe(int32_t count);
    bool pushNews(const NewsItem& item, int connection = -1);

protected:
    std::string answer(const ClientMessage& message, int connection, bool& hangUp) override;

private:
    int32_t m_itemsOnSubscribe = 0; // guarded by the server's lock
};

} // namespace sim
