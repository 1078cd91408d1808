/*
 * Writes account, fee and batch records to a Coder field by field and reads the account and fee
 * ones back. A record starts with a version word, followed by its fields in a fixed order that the
 * encoder and decoder of a pair must share, because no field names are written. The list functions
 * hand the single-record function to encodeList or decodeList. Validity is reported once at the
 * end, so a caller has to check the result before using a decoded record.
 */
#include "kvex/OtherRecordCodec.h"

#include "kvex/CoreRecordCodec.h"
#include "framework/base/FieldCodec.h"
#include "framework/base/ListCodec.h"

#include <utility>

namespace kvex {

bool encodeAccountDetail(Coder& coder, const AccountDetail& detail)
{
    coder.encode(int32_t{0});
    coder.encode(detail.longField0);
    // Fixed char arrays go through encodeText, while the std::string in Position goes straight to
    // the coder.
    encodeText(coder, detail.textField0);
    encodeText(coder, detail.textField1);
    encodeText(coder, detail.textField2);
    encodeText(coder, detail.textField3);
    coder.encode(detail.doubleField0);
    encodeText(coder, detail.textField4);
    encodeEnum(coder, detail.accountType);
    coder.encode(detail.doubleField1);
    return coder.isValid();
}

bool decodeAccountDetail(Coder& coder, AccountDetail& detail)
{
    // The version is read and dropped: this layout does not vary with it, but the word must be
    // consumed or the fields after it would be read out of place.
    decodeVersion(coder);
    coder.decode(detail.longField0);
    decodeText(coder, detail.textField0);
    decodeText(coder, detail.textField1);
    decodeText(coder, detail.textField2);
    decodeText(coder, detail.textField3);
    coder.decode(detail.doubleField0);
    decodeText(coder, detail.textField4);
    decodeEnum(coder, detail.accountType);
    coder.decode(detail.doubleField1);
    return coder.isValid();
}

bool encodeFeeInfo(Coder& coder, const FeeInfo& fee)
{
    coder.encode(int32_t{0});
    coder.encode(fee.doubleField0);
    coder.encode(fee.doubleField1);
    coder.encode(fee.doubleField2);
    coder.encode(fee.doubleField3);
    coder.encode(fee.doubleField4);
    return coder.isValid();
}

bool decodeFeeInfo(Coder& coder, FeeInfo& fee)
{
    decodeVersion(coder);
    coder.decode(fee.doubleField0);
    coder.decode(fee.doubleField1);
    coder.decode(fee.doubleField2);
    coder.decode(fee.doubleField3);
    coder.decode(fee.doubleField4);
    return coder.isValid();
}

bool encodePosition(Coder& coder, const Position& position)
{
    coder.encode(int32_t{2});
    coder.encode(position.longField0);
    coder.encode(position.longField1);
    coder.encode(position.doubleField0);
    coder.encode(position.doubleField1);
    coder.encode(position.doubleField2);
    coder.encode(position.stringField0);
    return coder.isValid();
}

// Every version of a Position has the same fields.
bool decodePosition(Coder& coder, Position& position)
{
    decodeVersion(coder);
    coder.decode(position.longField0);
    coder.decode(position.longField1);
    coder.decode(position.doubleField0);
    coder.decode(position.doubleField1);
    coder.decode(position.doubleField2);
    coder.decode(position.stringField0);
    return coder.isValid();
}

bool encodeAccountState(Coder& coder, const AccountState& state)
{
    // Version 2 passes the test for at least 1 in decodeAccountState, so the pairs written below
    // are read back.
    coder.encode(int32_t{2});
    coder.encode(state.doubleField0);
    coder.encode(state.doubleField1);
    coder.encode(state.intField0);
    // A bare count, then contract and position in turn: two positions give 2, contract, position,
    // contract, position.
    coder.encode(static_cast<int32_t>(state.positions.size()));
    for (const auto& pair : state.positions) {
        // Once the coder is invalid the rest is skipped, instead of walking a long list for
        // nothing.
        if (!coder.isValid())
            break;
        encodeContract(coder, pair.first);
        encodePosition(coder, pair.second);
    }
    return coder.isValid();
}

bool decodeAccountState(Coder& coder, AccountState& state)
{
    const int32_t version = decodeVersion(coder);
    coder.decode(state.doubleField0);
    coder.decode(state.doubleField1);
    coder.decode(state.intField0);
    // With version 0 no count follows, and reading one would consume bytes that belong to whatever
    // comes next.
    if (version < 1)
        return coder.isValid();

    int32_t count = 0;
    coder.decode(count);
    // Filled aside and moved in afterwards, so the received pairs replace the old ones instead of
    // joining them.
    std::vector<std::pair<Contract, Position>> positions;
    decodeElements(coder, count, positions, [](Coder& c, std::pair<Contract, Position>& pair) {
        decodeContract(c, pair.first);
        decodePosition(c, pair.second);
    });
    // This also runs when decoding the pairs has failed, so on a false result the previous
    // positions may be gone too.
    state.positions = std::move(positions);
    return coder.isValid();
}

bool encodeAccountStateVector(Coder& coder, const std::vector<AccountState>& states)
{
    return encodeList(coder, states, encodeAccountState);
}

bool decodeAccountStateVector(Coder& coder, std::vector<AccountState>& states)
{
    return decodeList(coder, states, decodeAccountState);
}

// Texts of a text list carry no version word of their own.
bool encodeStringVector(Coder& coder, const std::vector<std::string>& texts)
{
    // The lambda writes the text alone, and decodeStringVector reads it the same way; a version
    // word added on one side would break the other.
    return encodeList(coder, texts, [](Coder& c, const std::string& text) { c.encode(text); });
}

bool decodeStringVector(Coder& coder, std::vector<std::string>& texts)
{
    return decodeList(coder, texts, [](Coder& c, std::string& text) { c.decode(text); });
}

bool encodeOrderCombination(Coder& coder, const OrderCombination& order)
{
    coder.encode(int32_t{0});
    coder.encode(order.longField0);
    encodeContract(coder, order.contract);
    encodeOrder(coder, order.order);
    return coder.isValid();
}

// BatchTask also encodes a batch into an empty queue with this, and takes an invalid coder as the
// sign that the batch must be split in two.
bool encodeOrderCombinationVector(Coder& coder, const std::vector<OrderCombination>& orders)
{
    return encodeList(coder, orders, encodeOrderCombination);
}

bool encodeCancelOrderData(Coder& coder, const CancelOrderData& cancel)
{
    coder.encode(int32_t{0});
    coder.encode(cancel.longField0);
    coder.encode(cancel.longField1);
    return coder.isValid();
}

bool encodeCancelOrderDataVector(Coder& coder, const std::vector<CancelOrderData>& cancels)
{
    return encodeList(coder, cancels, encodeCancelOrderData);
}

} // namespace kvex
