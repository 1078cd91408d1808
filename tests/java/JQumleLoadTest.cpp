// A JVM loads the bridge with the system loader before it binds any native
// method; here the process loader does the same at start-up. Running at all
// means the library and its qumle imports resolve, also for JQumle.dll under
// wine, where there is no JVM to run the Java tests.
#include "JQumle/JQumle.h"

#include <gtest/gtest.h>

TEST(JQumleLoad, TheSixNativeMethodsResolve)
{
    const void* const natives[] = {
        reinterpret_cast<const void*>(&Java_util_JQumle_QumleInit),
        reinterpret_cast<const void*>(&Java_util_JQumle_QumleConnect),
        reinterpret_cast<const void*>(&Java_util_JQumle_QumleDisconnect),
        reinterpret_cast<const void*>(&Java_util_JQumle_QumleDestory),
        reinterpret_cast<const void*>(&Java_util_JQumle_QumleReqHistoricalData),
        reinterpret_cast<const void*>(&Java_util_JQumle_QumleReqHistoricalTickData),
    };
    for (const void* native : natives)
        EXPECT_NE(native, nullptr);
}
