#pragma once
// Codecs of the account, fee and batch records. Same rules as the core
// codecs; the position list inside AccountState is the one list without a
// version word of its own.
#include "framework/base/Coder.h"
#include "kvex/OtherRecords.h"

#include <string>
#include <vector>

namespace kvex {

bool encodeAccountDetail(Coder& coder, const AccountDetail& detail);
bool decodeAccountDetail(Coder& coder, AccountDetail& detail);
bool encodeFeeInfo(Coder& coder, const FeeInfo& fee);
bool decodeFeeInfo(Coder& coder, FeeInfo& fee);
bool encodePosition(Coder& coder, const Position& position);
bool decodePosition(Coder& coder, Position& position);
bool encodeAccountState(Coder& coder, const AccountState& state);
// Below version 1 the record ends after intField0 and positions keeps what it
// held; otherwise positions is replaced by the received pairs.
bool decodeAccountState(Coder& coder, AccountState& state);
bool encodeAccountStateVector(Coder& coder, const std::vector<AccountState>& states);
bool decodeAccountStateVector(Coder& coder, std::vector<AccountState>& states);
bool encodeStringVector(Coder& coder, const std::vector<std::string>& texts);
bool decodeStringVector(Coder& coder, std::vector<std::string>& texts);
bool encodeOrderCombination(Coder& coder, const OrderCombination& order);
bool encodeOrderCombinationVector(Coder& coder, const std::vector<OrderCombination>& orders);
bool encodeCancelOrderData(Coder& coder, const CancelOrderData& cancel);
bool encodeCancelOrderDataVector(Coder& coder, const std::vector<CancelOrderData>& cancels);

} // namespace kvex
