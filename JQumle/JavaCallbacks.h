#pragma once
// The five qumle callbacks that turn the library's events into calls of the
// util.JQumle object's methods.
#include "qumle/qumle.h"

namespace jqumle {

// The table QumleInit registers: jniError, jniConnected, jniDisconnected,
// jniHistoricalData, jniHistoricalTickData.
const QUMLECallbacks& javaCallbacks();

} // namespace jqumle
