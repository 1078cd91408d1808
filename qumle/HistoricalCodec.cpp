#include "qumle/HistoricalCodec.h"

#include <cstring>
#include <string>

namespace qumle {

namespace {

template <size_t N>
void encodeText(Coder& coder, const char (&field)[N]) {
    // A field without a NUL is read no further than its own bytes.
    const void* nul = std::memchr(field, '\0', N);
    const size_t len = nul ? static_cast<const char*>(nul) - field : N;
    coder.encode(std::string(field, len));
}

// A wire text longer than the field is cut to N-1 bytes, so the field always
// ends in a NUL and nothing beyond it is written.
template <size_t N>
void decodeText(Coder& coder, char (&field)[N]) {
    std::string text;
    coder.decode(text);
    if (!coder.isValid()) return;
    const size_t len = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), len);
    std::memset(field + len, 0, N - len);
}

// The list shape shared by bars and ticks: version, count, elements. The
// count never sizes an allocation; elements are appended as they decode.
template <class Record, class DecodeOne>
bool decodeList(Coder& coder, std::vector<Record>& out, DecodeOne decodeOne) {
    int32_t version = 0;
    int32_t count = 0;
    coder.decode(version);
    coder.decode(count);
    for (int32_t i = 0; i < count && coder.isValid(); ++i) {
        Record record{};
        if (decodeOne(coder, record)) out.push_back(record);
    }
    return coder.isValid();
}

}  // namespace

bool encodeContract(Coder& coder, const Contract& contract) {
    coder.encode(int32_t{1});
    coder.encode(contract.contractId);
    encodeText(coder, contract.symbol);
    encodeText(coder, contract.secType);
    encodeText(coder, contract.exchange);
    encodeText(coder, contract.currency);
    return coder.isValid();
}

bool decodeContract(Coder& coder, Contract& contract) {
    int32_t version = 0;
    coder.decode(version);
    // Version 0 carries no contractId; the record keeps the one it had.
    if (coder.isValid() && version >= 1) coder.decode(contract.contractId);
    decodeText(coder, contract.symbol);
    decodeText(coder, contract.secType);
    decodeText(coder, contract.exchange);
    decodeText(coder, contract.currency);
    return coder.isValid();
}

bool decodeBarData(Coder& coder, BarData& bar) {
    int32_t version = 0;
    coder.decode(version);
    decodeContract(coder, bar.contract);
    coder.decode(bar.dateTime);
    coder.decode(bar.open);
    coder.decode(bar.high);
    coder.decode(bar.low);
    coder.decode(bar.close);
    coder.decode(bar.ystClose);
    coder.decode(bar.volume);
    coder.decode(bar.iTurover);
    coder.decode(bar.matchItems);
    return coder.isValid();
}

bool decodeBarDataVector(Coder& coder, std::vector<BarData>& bars) {
    return decodeList(coder, bars, decodeBarData);
}

bool decodeTickData(Coder& coder, TickData& tick) {
    int32_t version = 0;
    coder.decode(version);
    decodeContract(coder, tick.contract);
    coder.decode(tick.dateTime);
    coder.decode(tick.tickPrice);
    coder.decode(tick.volume);
    coder.decode(tick.turover);
    coder.decode(tick.matchItems);
    return coder.isValid();
}

bool decodeTickDataVector(Coder& coder, std::vector<TickData>& ticks) {
    return decodeList(coder, ticks, decodeTickData);
}

bool encodeHistoricalDataRequest(Coder& coder, const HistoricalDataRequest& request) {
    coder.encode(int32_t{0});  // the record's version is 0, not 1
    coder.encode(request.tickerId);
    encodeContract(coder, request.contract);
    coder.encode(request.param1);
    coder.encode(request.param2);
    coder.encode(request.param3);
    coder.encode(request.param4);
    coder.encode(request.param5);
    return coder.isValid();
}

bool encodeHistoricalDataRequestVector(Coder& coder,
                                       const std::vector<HistoricalDataRequest>& requests) {
    coder.encode(int32_t{0});
    coder.encode(static_cast<int32_t>(requests.size()));
    for (const HistoricalDataRequest& request : requests) {
        if (!encodeHistoricalDataRequest(coder, request)) break;
    }
    return coder.isValid();
}

}  // namespace qumle
