#pragma once
// Reading the util/Contract argument of the request methods.
#include "kvex/Contract.h"

#include <jni.h>

namespace jqumle {

// Results of the request methods when the bridge refuses the contract itself.
enum RequestRefusal : jint {
    kNoContract = 2,
    kNoSymbol = 3,
    kNoSecType = 4,
    kNoExchange = 5,
    kNoCurrency = 6,
};

// Fills symbol, secType, exchange and currency from the Java contract, which
// must have all four set; contractId stays 0 and localSymbol empty, since
// neither is part of a historical request. Returns 0, or the refusal code of
// the first missing text (a null contract first). A text longer than its
// field is cut to the field's 15 bytes.
jint readRequestContract(JNIEnv* env, jobject contract, Contract& out);

} // namespace jqumle
