#pragma once
// The connection to the version-update server, which the caller names: on
// connecting it sends one text of the caller's; the server answers with the
// current version.
#include "kvex/modules/KVEXModule.h"

class KVEXUpdate : public kvex::KVEXModule<KVEXUpdate> {
public:
    explicit KVEXUpdate(kvex::EWrapper* wrapper);

    void onDisconnected() override;
    void disconnect();
    bool connect(const char* host, int port, const char* text);

private:
    friend class MessageConnection<KVEXUpdate>;

    bool decodeVersion(Coder& coder, int32_t version);
};
