#include "kvex/modules/KVEXJava2C.h"

#include <cstring>

namespace {

constexpr int32_t kNewsFromJava = 769;
constexpr int32_t kMTNewsFromJava = 770;
constexpr int32_t kYJNewsFromJava = 771;
constexpr int32_t kNewsAnswer = 772;
constexpr int32_t kMTNewsAnswer = 773;
constexpr int32_t kYJNewsAnswer = 774;

} // namespace

KVEXJava2C::KVEXJava2C(kvex::EWrapper* wrapper) : KVEXModule(wrapper)
{
    bind(kNewsAnswer, &KVEXJava2C::decodeNewsFromJava);
    bind(kMTNewsAnswer, &KVEXJava2C::decodeMTNewsFromJava);
    bind(kYJNewsAnswer, &KVEXJava2C::decodeYJNewsFromJava);
    holdWrapper();
}

bool KVEXJava2C::connect(const char* host, int port)
{
    QX::MutexLock lock(connectMutex());
    // The zero stands where the market-data module stores a user id; this connection sends no
    // identify.
    storeAddress(host, port, 0);
    return connectSocket(host, port);
}

void KVEXJava2C::disconnect()
{
    socket()->close();
}

bool KVEXJava2C::requestText(int32_t messageCode, const char* text)
{
    // A text too long for one message is refused whole (its length word is
    // never wrapped; the send queue could not hold it anyway).
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // A null text goes out as an empty one with length 0, so it is still a request and not an
    // error.
    return request(messageCode, [&](Coder& coder) { coder.encodeText(text != nullptr ? text : "", length); });
}

bool KVEXJava2C::reqNewsFromJava(const char* text)
{
    return requestText(kNewsFromJava, text);
}
bool KVEXJava2C::reqMTNewsFromJava(const char* text)
{
    return requestText(kMTNewsFromJava, text);
}
bool KVEXJava2C::reqYJNewsFromJava(const char* text)
{
    return requestText(kYJNewsFromJava, text);
}

template <typename Event>
bool KVEXJava2C::decodeText(Coder& coder, Event event)
{
    std::string str;
    coder.decode(str);
    // The event gets a reference to the local string, so it must use or copy the text before it
    // returns. An incomplete text raises no event.
    if (coder.isValid())
        event(str);
    return coder.isValid();
}

bool KVEXJava2C::decodeNewsFromJava(Coder& coder, int32_t)
{
    return decodeText(coder, [this](const std::string& s) { wrapper()->newsFromJava(s); });
}

bool KVEXJava2C::decodeMTNewsFromJava(Coder& coder, int32_t)
{
    return decodeText(coder, [this](const std::string& s) { wrapper()->mtNewsFromJava(s); });
}

bool KVEXJava2C::decodeYJNewsFromJava(Coder& coder, int32_t)
{
    return decodeText(coder, [this](const std::string& s) { wrapper()->yjNewsFromJava(s); });
}

void KVEXJava2C::onDisconnected()
{
}
