#pragma once
// The news feed: subscribed once per connection, every item the server
// pushes reaches the caller.
#include "kvex/modules/KVEXModule.h"

class KVEXNews : public kvex::KVEXModule<KVEXNews> {
public:
    explicit KVEXNews(kvex::EWrapper* wrapper);

    void onDisconnected() override;
    bool connect(const char* host, int port);
    void disconnect();

private:
    friend class MessageConnection<KVEXNews>;

    bool decodeNews(Coder& coder, int32_t version);
};
