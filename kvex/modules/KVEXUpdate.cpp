#include "kvex/modules/KVEXUpdate.h"

#include <string>

namespace {

constexpr int32_t kVersion = 53;
// The update request's own head and tail: an int32 1 on each side of the text.
constexpr int32_t kUpdateMark = 1;

} // namespace

KVEXUpdate::KVEXUpdate(kvex::EWrapper* wrapper) : KVEXModule(wrapper)
{
    bind(kVersion, &KVEXUpdate::decodeVersion);
    holdWrapper();
}

bool KVEXUpdate::connect(const char* host, int port, const char* text)
{
    QX::MutexLock lock(connectMutex());
    const std::string body = text != nullptr ? text : "";
    return connectSocket(host, port, [&] {
        storeAddress(host, port, 0); // only once connected
        return rawRequest([&](Coder& coder) {
            coder.encode(kUpdateMark);
            coder.encode(body);
            coder.encode(kUpdateMark);
        });
    });
}

void KVEXUpdate::disconnect()
{
    socket()->close();
}

bool KVEXUpdate::decodeVersion(Coder& coder, int32_t)
{
    std::string versionNum;
    coder.decode(versionNum);
    if (coder.isValid())
        wrapper()->updateVersion(versionNum);
    return coder.isValid();
}

void KVEXUpdate::onDisconnected()
{
}
