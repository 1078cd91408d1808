#pragma once
// Builders of the Java objects handed to util.JQumle: util/Contract,
// util/BarData and util/TickData. Each builder resolves its class's field ids
// once per message; objects are allocated without running a constructor, so
// fields the bridge does not set keep their defaults, and a field the class
// lacks is left alone instead of being written through a null id.
//
// The classes come from the prototypes given to QumleInit. All ids and
// references live in the caller's local frame; every make() creates local
// references that the caller collects with a frame per record.
#include "JQumle/JavaStrings.h"
#include "qumle/qumle.h"

#include <jni.h>

namespace jqumle {

class JavaContractBuilder {
public:
    JavaContractBuilder(JNIEnv* env, jclass contractClass, const Utf8StringMaker& strings);

    bool hasClass() const { return m_class != nullptr; }
    // A new util/Contract, or null when it cannot be allocated.
    jobject make(const Contract& contract) const;

private:
    JNIEnv* m_env;
    jclass m_class;
    const Utf8StringMaker& m_strings;
    jfieldID m_contractId;
    jfieldID m_symbol;
    jfieldID m_secType;
    jfieldID m_exchange;
    jfieldID m_currency;
    jfieldID m_localSymbol;
};

class JavaBarBuilder {
public:
    JavaBarBuilder(JNIEnv* env, jclass barClass);

    bool hasClass() const { return m_class != nullptr; }
    jobject allocate() const;
    void fill(jobject target, const BarData& bar, jobject contract) const;

private:
    JNIEnv* m_env;
    jclass m_class;
    jfieldID m_contract;
    jfieldID m_dateTime;
    jfieldID m_open;
    jfieldID m_high;
    jfieldID m_low;
    jfieldID m_close;
    jfieldID m_ystClose;
    jfieldID m_volume;
    jfieldID m_iTurover;
    jfieldID m_matchItems;
};

class JavaTickBuilder {
public:
    JavaTickBuilder(JNIEnv* env, jclass tickClass);

    bool hasClass() const { return m_class != nullptr; }
    jobject allocate() const;
    void fill(jobject target, const TickData& tick, jobject contract) const;

private:
    JNIEnv* m_env;
    jclass m_class;
    jfieldID m_contract;
    jfieldID m_dateTime;
    jfieldID m_tickPrice;
    jfieldID m_turover;
    jfieldID m_volume;
    jfieldID m_matchItems;
};

} // namespace jqumle
