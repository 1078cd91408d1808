#pragma once
// The historical-data library: eleven plain exports, the caller's callback
// table and the records they exchange.
//
// Every callback runs on the library's one network thread, with the handle
// first; a null entry is skipped. Texts, vectors and records handed to a
// callback belong to the library and are valid only during the call. The
// vectors are standard-library objects, so a caller must be built with the
// same compiler and standard library as the library.
#include "qumle/HistoricalRecords.h"

#include <cstdint>
#include <vector>

struct QUMLECallbacks {
    void (*error)(void* handle, int32_t tickId, int32_t code, const char* message);
    void (*connected)(void* handle);
    void (*disconnected)(void* handle);
    void (*historicalData)(void* handle, int32_t tickerId, const std::vector<BarData>* bars, int32_t sendFlag);
    void (*historicalTickData)(void* handle, int32_t tickerId, const std::vector<TickData>* ticks, int32_t sendFlag);
};

static_assert(sizeof(QUMLECallbacks) == 5 * sizeof(void*), "five function pointers");

extern "C" {

const char* QUMLEVersion();
void* QUMLECreate();
// After it returns no callback of the handle runs or follows. A callback may
// destroy its own handle; it must not use the handle afterwards.
void QUMLEDestory(void* handle);
void QUMLEBindUserData(void* handle, void* data);
void* QUMLEUserData(void* handle);
void QUMLESetCallback(void* handle, const QUMLECallbacks* callbacks);

// 1 when connected and registered, else 0. Connect a handle from one thread at
// a time.
int QUMLEConnect(void* handle, const char* host, int port);
// 0 when an open socket was closed, -1 otherwise.
int QUMLEDisconnect(void* handle);

// 1 when the whole request waits in the send queue, else 0.
int QUMLEReqHistoricalData(void* handle, int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                           int32_t param3, int32_t param4, int32_t param5);
int QUMLEReqHistoricalDataVec(void* handle, const std::vector<HistoricalDataRequest>* requests);
int QUMLEReqHistoricalTickData(void* handle, int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                               int32_t param3);

} // extern "C"
