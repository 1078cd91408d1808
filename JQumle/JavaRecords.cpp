/*
 * Turns contract, bar and tick records into Java objects, using field ids that each builder's
 * constructor looks up and its later calls reuse. A contract is allocated and filled in one step;
 * a bar or tick is allocated first and filled once the caller has a contract object to hang on it.
 * Failures travel as nulls: a null class gives null ids and a null object, and a null id makes the
 * setter skip that field.
 */
#include "JQumle/JavaRecords.h"

#include "JQumle/JniSupport.h"

namespace jqumle {

namespace {

// JNI field descriptors, with slashes in the class name, a leading L and a closing semicolon. The
// type is part of the lookup, so a field with the right name but another type counts as missing.
const char kString[] = "Ljava/lang/String;";
const char kContract[] = "Lutil/Contract;";

// Gives null both for a null class and for a failed allocation, with the exception cleared, so a
// caller has one result to test and can go on to the next record.
jobject allocateObject(JNIEnv* env, jclass cls)
{
    if (!cls)
        return nullptr;
    jobject obj = env->AllocObject(cls);
    if (!obj)
        clearException(env);
    return obj;
}

} // namespace

// The string maker is kept by reference and must outlive this builder.
JavaContractBuilder::JavaContractBuilder(JNIEnv* env, jclass contractClass, const Utf8StringMaker& strings)
    : m_env(env),
      m_class(contractClass),
      m_strings(strings),
      m_contractId(fieldId(env, contractClass, "contractId", "J")),
      m_symbol(fieldId(env, contractClass, "symbol", kString)),
      m_secType(fieldId(env, contractClass, "secType", kString)),
      m_exchange(fieldId(env, contractClass, "exchange", kString)),
      m_currency(fieldId(env, contractClass, "currency", kString)),
      m_localSymbol(fieldId(env, contractClass, "localSymbol", kString))
{
}

// Leaves six local references in the caller's frame: the object and its five strings. While the
// last string is being made there are seven, because its byte array is still alive.
jobject JavaContractBuilder::make(const Contract& contract) const
{
    jobject obj = allocateObject(m_env, m_class);
    if (!obj)
        return nullptr;
    setLongField(m_env, obj, m_contractId, contract.contractId);
    // Passing the whole field size lets a text without a closing NUL be read up to the field's
    // end. A string that cannot be made is stored as null and the contract is still returned.
    setObjectField(m_env, obj, m_symbol, m_strings.make(contract.symbol, sizeof contract.symbol));
    setObjectField(m_env, obj, m_secType, m_strings.make(contract.secType, sizeof contract.secType));
    setObjectField(m_env, obj, m_exchange, m_strings.make(contract.exchange, sizeof contract.exchange));
    setObjectField(m_env, obj, m_currency, m_strings.make(contract.currency, sizeof contract.currency));
    setObjectField(m_env, obj, m_localSymbol, m_strings.make(contract.localSymbol, sizeof contract.localSymbol));
    return obj;
}

JavaBarBuilder::JavaBarBuilder(JNIEnv* env, jclass barClass)
    : m_env(env),
      m_class(barClass),
      m_contract(fieldId(env, barClass, "contract", kContract)),
      m_dateTime(fieldId(env, barClass, "dateTime", "J")),
      m_open(fieldId(env, barClass, "open", "D")),
      m_high(fieldId(env, barClass, "high", "D")),
      m_low(fieldId(env, barClass, "low", "D")),
      m_close(fieldId(env, barClass, "close", "D")),
      m_ystClose(fieldId(env, barClass, "ystClose", "D")),
      m_volume(fieldId(env, barClass, "volume", "J")),
      m_iTurover(fieldId(env, barClass, "iTurover", "J")),
      m_matchItems(fieldId(env, barClass, "matchItems", "I"))
{
}

jobject JavaBarBuilder::allocate() const
{
    return allocateObject(m_env, m_class);
}

void JavaBarBuilder::fill(jobject target, const BarData& bar, jobject contract) const
{
    setObjectField(m_env, target, m_contract, contract);
    setLongField(m_env, target, m_dateTime, bar.dateTime);
    setDoubleField(m_env, target, m_open, bar.open);
    setDoubleField(m_env, target, m_high, bar.high);
    setDoubleField(m_env, target, m_low, bar.low);
    setDoubleField(m_env, target, m_close, bar.close);
    setDoubleField(m_env, target, m_ystClose, bar.ystClose);
    setLongField(m_env, target, m_volume, bar.volume);
    setLongField(m_env, target, m_iTurover, bar.iTurover);
    setIntField(m_env, target, m_matchItems, bar.matchItems);
}

// turover is looked up as a double here, whereas the bar's iTurover is a long, so the two cannot
// share a descriptor or a setter.
JavaTickBuilder::JavaTickBuilder(JNIEnv* env, jclass tickClass)
    : m_env(env),
      m_class(tickClass),
      m_contract(fieldId(env, tickClass, "contract", kContract)),
      m_dateTime(fieldId(env, tickClass, "dateTime", "J")),
      m_tickPrice(fieldId(env, tickClass, "tickPrice", "D")),
      m_turover(fieldId(env, tickClass, "turover", "D")),
      m_volume(fieldId(env, tickClass, "volume", "J")),
      m_matchItems(fieldId(env, tickClass, "matchItems", "I"))
{
}

jobject JavaTickBuilder::allocate() const
{
    return allocateObject(m_env, m_class);
}

void JavaTickBuilder::fill(jobject target, const TickData& tick, jobject contract) const
{
    setObjectField(m_env, target, m_contract, contract);
    setLongField(m_env, target, m_dateTime, tick.dateTime);
    setDoubleField(m_env, target, m_tickPrice, tick.tickPrice);
    setDoubleField(m_env, target, m_turover, tick.turover);
    setLongField(m_env, target, m_volume, tick.volume);
    setIntField(m_env, target, m_matchItems, tick.matchItems);
}

} // namespace jqumle
