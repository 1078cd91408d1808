#include "sim/JavaNewsServer.h"

#include "sim/TradingReplies.h"

namespace sim {

JavaNewsServer::JavaNewsServer(Options options) : TradingServer(Role::kJavaNews, options)
{
}

JavaNewsServer::~JavaNewsServer()
{
    stop();
}

std::string JavaNewsServer::answer(const ClientMessage& message, int, bool&)
{
    const std::string& text = message.texts.at(0);
    switch (message.code) {
    case kReqNewsFromJava: return newsFromJavaReply(text);
    case kReqMTNewsFromJava: return mtNewsFromJavaReply(text);
    case kReqYJNewsFromJava: return yjNewsFromJavaReply(text);
    default: return std::string();
    }
}

} // namespace sim
