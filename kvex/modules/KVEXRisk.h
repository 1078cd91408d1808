#pragma once
// The handle's connection to the risk server: risk parameters on request,
// risk notices and the user's account state as the server sends them.
#include "kvex/modules/KVEXModule.h"

class KVEXRisk : public kvex::KVEXModule<KVEXRisk> {
public:
    explicit KVEXRisk(kvex::EWrapper* wrapper);

    void onDisconnected() override;
    void disconnect();
    bool connect(const char* host, int port, int userId);
    bool identify(int userId);
    bool reqRiskParam();

    // Set only by the greeting reader, which nothing calls.
    bool isConnected() const { return m_connected.isSet(); }
    // The throttled reconnect of server 8; nothing calls it.
    bool checkConnections();

private:
    friend class MessageConnection<KVEXRisk>;

    bool decodeRiskNotice(Coder& coder, int32_t version);
    bool decodeRiskParam(Coder& coder, int32_t version);
    bool decodeUserAccountState(Coder& coder, int32_t version);
    bool decodeGreeting(Coder& coder);

    ConnectionFlag m_connected;
};
