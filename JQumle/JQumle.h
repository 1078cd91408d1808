#pragma once
// The native methods of the Java class util.JQumle, bound by the VM through
// their standard JNI names. They are the bridge's only exports.
#include <jni.h>

extern "C" {

// QumleInit(util.BarData, util.Contract, util.TickData): creates the qumle
// handle; the arguments' classes become the classes of delivered records.
JNIEXPORT void JNICALL Java_util_JQumle_QumleInit(JNIEnv* env, jobject self, jobject barPrototype,
                                                  jobject contractPrototype, jobject tickPrototype);

// QumleConnect(String host, int port): 1 when connected, else 0. An empty
// host is passed on as no host.
JNIEXPORT jint JNICALL Java_util_JQumle_QumleConnect(JNIEnv* env, jobject self, jstring host, jint port);

// QumleDisconnect(): 0 when an open connection was closed, -1 otherwise.
JNIEXPORT jint JNICALL Java_util_JQumle_QumleDisconnect(JNIEnv* env, jobject self);

// QumleDestory(): ends the process with exit status 1.
JNIEXPORT void JNICALL Java_util_JQumle_QumleDestory(JNIEnv* env, jobject self);

// QumleReqHistoricalData(int tickerId, util.Contract, int param1..param5) and
// QumleReqHistoricalTickData(int tickerId, util.Contract, int param1..param3):
// 1 queued, 0 refused by qumle or no QumleInit yet, 2 to 6 the contract's
// refusal codes (nothing sent).
JNIEXPORT jint JNICALL Java_util_JQumle_QumleReqHistoricalData(JNIEnv* env, jobject self, jint tickerId,
                                                               jobject contract, jint param1, jint param2, jint param3,
                                                               jint param4, jint param5);
JNIEXPORT jint JNICALL Java_util_JQumle_QumleReqHistoricalTickData(JNIEnv* env, jobject self, jint tickerId,
                                                                   jobject contract, jint param1, jint param2,
                                                                   jint param3);

} // extern "C"
