#pragma once
// The historical-data library's codec: its own wire form of Contract
// (version, contractId and four texts; localSymbol never travels), the bar and
// tick decoders and the request encoders. Every function returns
// Coder::isValid and changes nothing once the Coder is invalid.
//
// The trading library has functions of the same names for its five-text
// Contract form; these live in namespace qumle so the two cannot be mixed up.
#include "framework/base/Coder.h"
#include "qumle/HistoricalRecords.h"

#include <vector>

namespace qumle {

bool encodeContract(Coder& coder, const Contract& contract);
bool decodeContract(Coder& coder, Contract& contract);

// The fewest bytes a bar or a tick takes on the wire (a version-0 contract
// with four empty texts): what a list reserves room for is bounded by them.
constexpr int kMinBarBytes = 88;
constexpr int kMinTickBytes = 56;

bool decodeBarData(Coder& coder, BarData& bar);
bool decodeBarDataVector(Coder& coder, std::vector<BarData>& bars);
bool decodeTickData(Coder& coder, TickData& tick);
bool decodeTickDataVector(Coder& coder, std::vector<TickData>& ticks);

bool encodeHistoricalDataRequest(Coder& coder, const HistoricalDataRequest& request);
bool encodeHistoricalDataRequestVector(Coder& coder, const std::vector<HistoricalDataRequest>& requests);

} // namespace qumle
