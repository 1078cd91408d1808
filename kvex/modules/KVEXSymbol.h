#pragma once
// The symbol query. No server of the login reply selects it and nothing
// connects it: its requests stay queued in its send queue, never sent.
#include "kvex/modules/KVEXModule.h"

class KVEXSymbol : public kvex::KVEXModule<KVEXSymbol> {
public:
    explicit KVEXSymbol(kvex::EWrapper* wrapper);

    void onDisconnected() override;
    // Nothing in the library calls it; it stores nothing and sends nothing.
    bool connect(const char* host, int port);
    bool reqSymbolQuery(int n);

private:
    friend class MessageConnection<KVEXSymbol>;

    bool decodeSymbolList(Coder& coder, int32_t version);
    bool decodeStatement(Coder& coder, int32_t version);
};
