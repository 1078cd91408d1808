#include "kvex/modules/KVEXSymbol.h"

#include "kvex/QueryRecordCodec.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t kReqSymbolQuery = 66;
constexpr int32_t kSymbolList = 67;
constexpr int32_t kStatement = 68;

} // namespace

KVEXSymbol::KVEXSymbol(kvex::EWrapper* wrapper) : KVEXModule(wrapper)
{
    bind(kSymbolList, &KVEXSymbol::decodeSymbolList);
    bind(kStatement, &KVEXSymbol::decodeStatement);
    holdWrapper();
}

bool KVEXSymbol::connect(const char* host, int port)
{
    // Held across the whole of connectSocket, so connects that take this mutex run one after
    // another.
    QX::MutexLock lock(connectMutex());
    return connectSocket(host, port);
}

bool KVEXSymbol::reqSymbolQuery(int n)
{
    return request(kReqSymbolQuery, [&](Coder& coder) { coder.encode(int32_t{n}); });
}

bool KVEXSymbol::decodeSymbolList(Coder& coder, int32_t)
{
    std::vector<SymbolStruct> vec;
    int32_t sendFlag = 0;
    kvex::decodeSymbolStructVector(coder, vec);
    coder.decode(sendFlag);
    // One check covers the list and the flag, so a partly filled vec never reaches the wrapper.
    if (coder.isValid())
        wrapper()->symbolList(vec, sendFlag);
    return coder.isValid();
}

bool KVEXSymbol::decodeStatement(Coder& coder, int32_t)
{
    std::string enStatement;
    std::string zhStatement;
    std::string type;
    int32_t last = 0;
    coder.decode(enStatement);
    coder.decode(zhStatement);
    coder.decode(type);
    coder.decode(last);
    if (coder.isValid())
        wrapper()->statement(enStatement, zhStatement, type, last);
    return coder.isValid();
}

// The connection that ended is closed already; a newer one is left alone.
void KVEXSymbol::onDisconnected()
{
}
