#pragma once
// Codecs of the core trading records. Each writes or reads one record's wire
// form, its version word first, and returns Coder::isValid. A codec never
// locks the queue: its caller holds the message's transaction. Decoders fill
// the record they are given, which callers pass zero-initialised, and list
// decoders append to the vector they are given.
#include "framework/base/Coder.h"
#include "framework/base/FieldCodec.h"
#include "kvex/CoreRecords.h"

#include <cstdint>
#include <vector>

namespace kvex {

bool encodeContract(Coder& coder, const Contract& contract);
bool decodeContract(Coder& coder, Contract& contract);
// The contract's field steps over either kind of fields (FieldCodec.h), for
// a message that reads all its fields in place.
template <typename Fields>
bool getContract(Fields& fields, Contract& c)
{
    int32_t version = 0;
    fields.get(version);
    // Version 0 carries no contractId: the field keeps what it held.
    if (fields.ok() && version >= 1)
        fields.get(c.contractId);
    fields.getText(c.symbol);
    fields.getText(c.secType);
    fields.getText(c.exchange);
    fields.getText(c.currency);
    fields.getText(c.localSymbol);
    return fields.ok();
}
bool encodeOrder(Coder& coder, const Order& order);
bool decodeOrder(Coder& coder, Order& order);
bool encodeOrderState(Coder& coder, const OrderState& state);
bool decodeOrderState(Coder& coder, OrderState& state);
bool encodeAccountInfo(Coder& coder, const AccountInfo& info);
bool decodeAccountInfo(Coder& coder, AccountInfo& info);
bool decodeAddressInfo(Coder& coder, AddressInfo& address);
bool decodeAddressInfoVector(Coder& coder, std::vector<AddressInfo>& addresses);
bool decodeAuthorityVector(Coder& coder, std::vector<Authority>& authority);
bool encodeLongVector(Coder& coder, const std::vector<int32_t>& ids);
bool decodeLongVector(Coder& coder, std::vector<int32_t>& ids);

// The same forms as encodeContract, encodeOrder and encodeOrderState, written
// through the Coder's dynamic path: what does not fit the send queue waits in
// its overflow instead of failing the message.
bool encodeContractDynamic(Coder& coder, const Contract& contract);
bool encodeOrderDynamic(Coder& coder, const Order& order);
bool encodeOrderStateDynamic(Coder& coder, const OrderState& state);

} // namespace kvex
