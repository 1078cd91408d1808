#pragma once
// The connection that passes news requests on from Java and delivers their
// answers, each a single text. KVEXDisconnect leaves it open.
#include "kvex/modules/KVEXModule.h"

#include <string>

class KVEXJava2C : public kvex::KVEXModule<KVEXJava2C> {
public:
    explicit KVEXJava2C(kvex::EWrapper* wrapper);

    void onDisconnected() override;
    bool connect(const char* host, int port);
    void disconnect();

    bool reqNewsFromJava(const char* text);
    bool reqMTNewsFromJava(const char* text);
    bool reqYJNewsFromJava(const char* text);

private:
    friend class MessageConnection<KVEXJava2C>;

    bool requestText(int32_t messageCode, const char* text);
    bool decodeNewsFromJava(Coder& coder, int32_t version);
    bool decodeMTNewsFromJava(Coder& coder, int32_t version);
    bool decodeYJNewsFromJava(Coder& coder, int32_t version);
    template <typename Event>
    bool decodeText(Coder& coder, Event event);
};
