#include "kvex/modules/KVEXNews.h"

#include <string>

namespace {

constexpr int32_t kSubscribeNews = 83;
constexpr int32_t kNews = 82;

} // namespace

KVEXNews::KVEXNews(kvex::EWrapper* wrapper) : KVEXModule(wrapper)
{
    bind(kNews, &KVEXNews::decodeNews);
    holdWrapper();
}

bool KVEXNews::connect(const char* host, int port)
{
    QX::MutexLock lock(connectMutex());
    storeAddress(host, port, 0);
    return connectSocket(host, port, [&] { return request(kSubscribeNews); });
}

void KVEXNews::disconnect()
{
    socket()->close();
}

bool KVEXNews::decodeNews(Coder& coder, int32_t)
{
    std::string type;
    std::string title;
    std::string href;
    std::string time;
    coder.decode(type);
    coder.decode(title);
    coder.decode(href);
    coder.decode(time);
    if (coder.isValid())
        wrapper()->news(type, title, href, time);
    return coder.isValid();
}

// The connection that ended is closed already; a connect made meanwhile on
// another thread owns the socket now and is left alone.
void KVEXNews::onDisconnected()
{
}
