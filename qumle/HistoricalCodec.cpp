#include "qumle/HistoricalCodec.h"

#include "framework/base/FieldCodec.h"
#include "framework/base/ListCodec.h"

namespace qumle {

bool encodeContract(Coder& coder, const Contract& contract)
{
    coder.encode(int32_t{1});
    coder.encode(contract.contractId);
    encodeText(coder, contract.symbol);
    encodeText(coder, contract.secType);
    encodeText(coder, contract.exchange);
    encodeText(coder, contract.currency);
    return coder.isValid();
}

bool decodeContract(Coder& coder, Contract& contract)
{
    int32_t version = 0;
    coder.decode(version);
    // Version 0 carries no contractId; the record keeps the one it had.
    if (coder.isValid() && version >= 1)
        coder.decode(contract.contractId);
    decodeText(coder, contract.symbol);
    decodeText(coder, contract.secType);
    decodeText(coder, contract.exchange);
    decodeText(coder, contract.currency);
    return coder.isValid();
}

bool decodeBarData(Coder& coder, BarData& bar)
{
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

bool decodeBarDataVector(Coder& coder, std::vector<BarData>& bars)
{
    return decodeList(coder, bars, decodeBarData, kMinBarBytes);
}

bool decodeTickData(Coder& coder, TickData& tick)
{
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

bool decodeTickDataVector(Coder& coder, std::vector<TickData>& ticks)
{
    return decodeList(coder, ticks, decodeTickData, kMinTickBytes);
}

bool encodeHistoricalDataRequest(Coder& coder, const HistoricalDataRequest& request)
{
    coder.encode(int32_t{0}); // the record's version is 0, not 1
    coder.encode(request.tickerId);
    encodeContract(coder, request.contract);
    coder.encode(request.param1);
    coder.encode(request.param2);
    coder.encode(request.param3);
    coder.encode(request.param4);
    coder.encode(request.param5);
    return coder.isValid();
}

bool encodeHistoricalDataRequestVector(Coder& coder, const std::vector<HistoricalDataRequest>& requests)
{
    coder.encode(int32_t{0});
    coder.encode(static_cast<int32_t>(requests.size()));
    for (const HistoricalDataRequest& request : requests) {
        if (!encodeHistoricalDataRequest(coder, request))
            break;
    }
    return coder.isValid();
}

} // namespace qumle
