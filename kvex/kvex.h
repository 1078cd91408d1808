#pragma once
// The trading client library's interface for C++ callers.
//
// A caller creates a handle, registers its KVEXCallbacks, connects to the
// login server and logs in; the library then connects the servers the login
// reply names. Requests return 1 when the whole message was queued for
// sending and 0 otherwise (0 for a null handle); answers arrive later through
// the callbacks, on the library's threads. Several entries exchange
// standard-library strings and vectors, so a caller must be built with the
// library's compiler and standard library.
#include "kvex/Contract.h"
#include "kvex/CoreRecords.h"
#include "kvex/KVEXCallbacks.h"
#include "kvex/OtherRecords.h"
#include "kvex/QueryRecords.h"

#include <vector>

extern "C" {

// Life cycle.
const char* KVEXVersion(void);
void* KVEXCreate(void);
void KVEXDestory(void* handle);
void KVEXBindUserData(void* handle, void* userData);
void* KVEXUserData(void* handle);
void KVEXSetCallback(void* handle, const KVEXCallbacks* callbacks);
int KVEXTimerFunction(void* handle);

// Connection and login.
int KVEXConnect(void* handle, const char* host, int port);
int KVEXLoginServer(void* handle, const char* user, const char* password, const char* mac, int value,
                    const char* network);
void KVEXDisconnect(void* handle);
int KVEXConnectUpdate(void* handle, const char* host, int port, const char* text);
int KVEXCreateUser(void* handle, const char* user, const char* password, const char* text1, const char* text2,
                   const char* text3, const char* mac, int value);
int KVEXUpdatePassword(void* handle, const char* userName, const char* oldPassword, const char* newPassword, int value);

// Market data. Contracts of "SHFE", "CZCE", "DCE" and "CFFEX" are served by
// the second market-data connection; depth is always subscribed on the first.
int KVEXSubscribeMarketData(void* handle, int tickerId, const Contract* contract);
int KVEXSubscibeLevel1Data(void* handle, int tickerId, const Contract* contract);
// -1 for a null handle or contract.
int KVEXSubscribeMarketDepth(void* handle, int tickerId, const Contract* contract, int n);
int KVEXCancelMarketData(void* handle, int tickerId, const char* exchange);
int KVEXCancelLevel1Data(void* handle, int tickerId, const char* exchange);
int KVEXCancelMarketDepth(void* handle, int tickerId, const char* exchange);

// Orders.
// Asks for n order ids, then waits up to about 10 seconds until n have
// arrived and appends the oldest n to *ids; on time-out *ids is unchanged.
void KVEXGetOrderId(void* handle, int n, std::vector<long>* ids);
int KVEXPlaceOrder(void* handle, int orderId, const Contract* contract, const Order* order);
int KVEXCancelOrder(void* handle, int a, int b, const char* s);
int KVEXSubscribeOrderState(void* handle);
int KVEXBachOrder(void* handle, const void* unused);
int KVEXBachCancelOrder(void* handle, const void* unused);

// Queries.
int KVEXReqPortfolio(void* handle);
int KVEXReqAccountState(void* handle, int a);
int KVEXReqProfitList(void* handle, int a);
int KVEXReqHistoryPlacedOrder(void* handle, int a, int b, int c);
int KVEXReqHistoryFilledOrder(void* handle, int a, int b, int c);
int KVEXReqDayPlacedOrder(void* handle, int a);
int KVEXReqDayFilledOrder(void* handle, int a);
int KVEXReqDeliveryOrder(void* handle, int a, int b, int c);
int KVEXReqRQPos(void* handle, int a);
int KVEXReqSumbitOrder(void* handle, int a);
int KVEXRecvMessage(void* handle, const char* s1, const char* s2, const char* s3, const char* s4);
int KVEXReqRiskParam(void* handle);
int KVEXReqSymbolQuery(void* handle, int n);
int KVEXReqFee(void* handle);

// News passed on from Java.
int KVEXReqNewsFromJava(void* handle, const char* text);
int KVEXReqMTNewsFromJava(void* handle, const char* text);
int KVEXReqYJNewsFromJava(void* handle, const char* text);

} // extern "C"

// The one export with a C++ (decorated) name.
int KVEXReqOrderId(void* handle, int n);
