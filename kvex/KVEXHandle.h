#pragma once
// The record behind the opaque handle of the trading exports. The module and
// wrapper pointers are set once by KVEXCreate and never change while the
// handle lives; the handle holds one reference on each of them.
#include "kvex/KVEXCallbacks.h"

class KVEXLogin;
class KVEXQuery;
class KVEXTrade;
class KVEXUpdate;
class KVEXWrapper;
class KVEXDataMarket;
class KVEXSymbol;
class KVEXRisk;
class KVEXNews;
class KVEXJava2C;

struct KVEXHandle {
    KVEXLogin* loginModule = nullptr;
    KVEXQuery* orderQueryModule = nullptr;   // kind 1
    KVEXQuery* accountQueryModule = nullptr; // kind 0
    KVEXTrade* tradeModule = nullptr;
    KVEXUpdate* updateModule = nullptr;
    KVEXWrapper* wrapper = nullptr;
    KVEXDataMarket* dataMarketModule = nullptr;         // kind 0
    KVEXDataMarket* domesticDataMarketModule = nullptr; // kind 1
    KVEXSymbol* symbolModule = nullptr;
    KVEXRisk* riskModule = nullptr;
    void* userData = nullptr;
    // Written only by KVEXSetCallback, read without a lock by the workers:
    // callers register their table before they connect.
    KVEXCallbacks callbacks;
    KVEXNews* newsModule = nullptr;
    KVEXJava2C* java2cModule = nullptr;
};

static_assert(sizeof(KVEXHandle) == 368, "KVEXHandle is 368 bytes");
