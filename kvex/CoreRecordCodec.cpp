#include "kvex/CoreRecordCodec.h"

#include "framework/base/FieldCodec.h"
#include "framework/base/ListCodec.h"

namespace kvex {
namespace {

// The two paths an encoder can write through; one field list per record
// serves both, so the queued and the dynamic forms cannot drift apart.
class QueuedFields {
public:
    explicit QueuedFields(Coder& coder) : m_coder(coder) {}
    void put(int32_t v) { m_coder.encode(v); }
    void put(double v) { m_coder.encode(v); }
    void put(const std::string& v) { m_coder.encode(v); }

private:
    Coder& m_coder;
};

class DynamicFields {
public:
    explicit DynamicFields(Coder& coder) : m_coder(coder) {}
    void put(int32_t v) { m_coder.encodeDynamic(v); }
    void put(double v) { m_coder.encodeDynamic(v); }
    void put(const std::string& v) { m_coder.encodeDynamic(v); }

private:
    Coder& m_coder;
};

// N is deduced from the array itself, so fixedText gets the field's real size; a char pointer
// would not compile here.
template <typename Fields, size_t N>
void putText(Fields& fields, const char (&field)[N])
{
    fields.put(fixedText(field, N));
}

// Fields is taken by value, but it holds only a reference, so the copy still writes to the
// caller's coder.
template <typename Fields>
void putContract(Fields fields, const Contract& c)
{
    // Version 1 announces the contractId that follows; decodeContract would skip reading it under
    // version 0 and take its bytes for the symbol.
    fields.put(int32_t{1});
    fields.put(c.contractId);
    putText(fields, c.symbol);
    putText(fields, c.secType);
    putText(fields, c.exchange);
    putText(fields, c.currency);
    putText(fields, c.localSymbol);
}

template <typename Fields>
void putOrder(Fields fields, const Order& o)
{
    fields.put(int32_t{1});
    fields.put(o.longField0);
    fields.put(o.longField1);
    putText(fields, o.textField0);
    fields.put(o.longField2);
    putText(fields, o.textField1);
    fields.put(o.doubleField0);
    fields.put(o.doubleField1);
    fields.put(o.intField0);
    // The casts select the int32_t overload of put, so the three enums travel as plain integers
    // and decodeOrder reads them back through decodeEnum.
    fields.put(static_cast<int32_t>(o.tradeType));
    fields.put(static_cast<int32_t>(o.quotationType));
    fields.put(static_cast<int32_t>(o.accountType));
}

// The third integer goes first on the wire.
template <typename Fields>
void putOrderState(Fields fields, const OrderState& s)
{
    // With intField0, 1 and 2 holding 10, 20 and 30, the integers go out as 0, 30, 10, 20, and the
    // double follows.
    fields.put(int32_t{0});
    fields.put(s.intField2);
    fields.put(s.intField0);
    fields.put(s.intField1);
    fields.put(s.doubleField0);
}

} // namespace

bool encodeContract(Coder& coder, const Contract& contract)
{
    putContract(QueuedFields(coder), contract);
    // Single puts are not checked; the coder's state after the last field decides the result for
    // the whole record.
    return coder.isValid();
}

bool encodeContractDynamic(Coder& coder, const Contract& contract)
{
    putContract(DynamicFields(coder), contract);
    return coder.isValid();
}

bool decodeContract(Coder& coder, Contract& contract)
{
    return decodeAhead(coder, [&](auto& fields) { return getContract(fields, contract); });
}

bool encodeOrder(Coder& coder, const Order& order)
{
    putOrder(QueuedFields(coder), order);
    return coder.isValid();
}

bool encodeOrderDynamic(Coder& coder, const Order& order)
{
    putOrder(DynamicFields(coder), order);
    return coder.isValid();
}

bool decodeOrder(Coder& coder, Order& order)
{
    // Kept in a variable because it is needed only after seven more fields: a version 1 order is
    // 12 values counting this word, a version 0 order is 8.
    const int32_t version = decodeVersion(coder);
    coder.decode(order.longField0);
    coder.decode(order.longField1);
    decodeText(coder, order.textField0);
    coder.decode(order.longField2);
    decodeText(coder, order.textField1);
    coder.decode(order.doubleField0);
    coder.decode(order.doubleField1);
    // An order below version 1 ends here; what follows is the message's.
    if (version >= 1) {
        // For a version 0 order these four members keep what the caller's object held, so a reused
        // Order carries its old values over.
        coder.decode(order.intField0);
        decodeEnum(coder, order.tradeType);
        decodeEnum(coder, order.quotationType);
        decodeEnum(coder, order.accountType);
    }
    return coder.isValid();
}

bool encodeOrderState(Coder& coder, const OrderState& state)
{
    putOrderState(QueuedFields(coder), state);
    return coder.isValid();
}

bool encodeOrderStateDynamic(Coder& coder, const OrderState& state)
{
    putOrderState(DynamicFields(coder), state);
    return coder.isValid();
}

bool decodeOrderState(Coder& coder, OrderState& state)
{
    // The value is not used, but the word must still be consumed, or intField2 would receive it
    // and each later field would shift by one.
    decodeVersion(coder);
    // Mirrors putOrderState, where intField2 comes first; sorting these lines by name would swap
    // the values without any error.
    coder.decode(state.intField2);
    coder.decode(state.intField0);
    coder.decode(state.intField1);
    coder.decode(state.doubleField0);
    return coder.isValid();
}

bool encodeAccountInfo(Coder& coder, const AccountInfo& info)
{
    // Version 0, followed by four doubles in the order decodeAccountInfo reads them.
    coder.encode(int32_t{0});
    coder.encode(info.doubleField0);
    coder.encode(info.doubleField1);
    coder.encode(info.doubleField2);
    coder.encode(info.doubleField3);
    return coder.isValid();
}

bool decodeAccountInfo(Coder& coder, AccountInfo& info)
{
    decodeVersion(coder);
    coder.decode(info.doubleField0);
    coder.decode(info.doubleField1);
    coder.decode(info.doubleField2);
    coder.decode(info.doubleField3);
    return coder.isValid();
}

bool decodeAddressInfo(Coder& coder, AddressInfo& address)
{
    decodeVersion(coder);
    decodeEnum(coder, address.id);
    coder.decode(address.host);
    coder.decode(address.port);
    return coder.isValid();
}

bool decodeAddressInfoVector(Coder& coder, std::vector<AddressInfo>& addresses)
{
    // Each element is read by decodeAddressInfo and so carries its own version word, unlike the
    // bare integers of the lists below.
    return decodeList(coder, addresses, decodeAddressInfo);
}

// Rights and order ids are bare int32 elements without a version word.
bool decodeAuthorityVector(Coder& coder, std::vector<Authority>& authority)
{
    return decodeList(coder, authority, decodeEnum<Authority>);
}

bool encodeLongVector(Coder& coder, const std::vector<int32_t>& ids)
{
    return encodeList(coder, ids, [](Coder& c, int32_t id) { c.encode(id); });
}

bool decodeLongVector(Coder& coder, std::vector<int32_t>& ids)
{
    // The element is taken by reference so that the decoded number lands in the list; by value it
    // would be lost.
    return decodeList(coder, ids, [](Coder& c, int32_t& id) { c.decode(id); });
}

} // namespace kvex
