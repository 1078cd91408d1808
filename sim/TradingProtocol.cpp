#include "sim/TradingProtocol.h"

#include "sim/ByteReader.h"
#include "sim/TradingCodec.h"

#include <utility>

namespace sim {

namespace {

// A client message's fields after its header, one letter each in wire order:
// i an int32, s a text, C a Contract, O an Order.
struct Form {
    int32_t code;
    const char* fields;
};

const Form kLoginForms[] = {
    {kLoginHello, ""}, {kLoginRequest, "sssis"}, {kCreateUser, "ssssssi"}, {kUpdatePassword, "sssi"}, {kHeartbeat, ""},
};
const Form kTradeForms[] = {
    {kIdentify, "i"}, {kSubscribeOrderState, ""}, {kCancelOrder, "iis"}, {kPlaceOrder, "iCO"}, {kReqOrderId, "i"},
};
const Form kMarketDataForms[] = {
    {kMarketDataIdentify, "i"},   {kSubscribeMarketDepth, "iCi"}, {kSubscribeLevel1Data, "iC"},
    {kSubscribeMarketData, "iC"}, {kCancelMarketData, "i"},       {kCancelLevel1Data, "i"},
    {kCancelMarketDepth, "i"},
};
const Form kQueryForms[] = {
    {kIdentify, "i"},
    {kReqPortfolio, ""},
    {kReqAccountState, "i"},
    {kReqHistoryPlacedOrder, "iii"},
    {kReqHistoryFilledOrder, "iii"},
    {kReqDayPlacedOrder, "i"},
    {kReqDayFilledOrder, "i"},
    {kReqDeliveryOrder, "iii"},
    {kReqRQPos, "i"},
    {kReqSumbitOrder, "i"},
    {kReqProfitList, "i"},
    {kRecvMessage, "ssss"},
};
const Form kRiskForms[] = {{kIdentify, "i"}, {kReqRiskParam, ""}};
const Form kNewsForms[] = {{kSubscribeNews, ""}};
const Form kJavaNewsForms[] = {{kReqNewsFromJava, "s"}, {kReqMTNewsFromJava, "s"}, {kReqYJNewsFromJava, "s"}};
// After the update request's leading int32, which stands where a version would.
const char* const kUpdateFields = "si";

// An empty string means a known code without a body; only nullptr means the table has no such
// code.
template <size_t N>
const char* find(const Form (&forms)[N], int32_t code)
{
    for (const Form& f : forms) {
        if (f.code == code)
            return f.fields;
    }
    return nullptr;
}

const char* fieldsOf(Role role, int32_t code)
{
    switch (role) {
    case Role::kLogin: return find(kLoginForms, code);
    case Role::kTrade: return find(kTradeForms, code);
    case Role::kMarketData: return find(kMarketDataForms, code);
    case Role::kQuery: return find(kQueryForms, code);
    case Role::kRisk: return find(kRiskForms, code);
    case Role::kNews: return find(kNewsForms, code);
    case Role::kJavaNews: return find(kJavaNewsForms, code);
    case Role::kUpdate: break;
    }
    return nullptr;
}

void readFields(ByteReader& r, const char* fields, ClientMessage& m)
{
    for (const char* f = fields; *f != '\0'; ++f) {
        switch (*f) {
        case 'i': m.ints.push_back(r.i32()); break;
        case 's': m.texts.push_back(r.text()); break;
        case 'C': m.contract = readContract(r); break;
        case 'O': m.order = readOrder(r); break;
        }
    }
}

} // namespace

const char* roleName(Role role)
{
    switch (role) {
    case Role::kLogin: return "login";
    case Role::kTrade: return "trade";
    case Role::kMarketData: return "market data";
    case Role::kQuery: return "query";
    case Role::kRisk: return "risk";
    case Role::kUpdate: return "update";
    case Role::kNews: return "news";
    case Role::kJavaNews: return "java news";
    }
    return "?";
}

ParseResult parseClientMessage(Role role, const std::string& bytes, ClientMessage& out, size_t& consumed)
{
    ByteReader r(bytes.data(), bytes.size());
    ClientMessage m;
    m.version = r.i32();
    const char* fields = kUpdateFields;
    if (role == Role::kUpdate) {
        m.code = kUpdateRequest;
    } else {
        m.code = r.i32();
        if (!r.ok())
            return ParseResult::kIncomplete;
        fields = fieldsOf(role, m.code);
        if (fields == nullptr)
            return ParseResult::kUnknown;
    }
    readFields(r, fields, m);
    if (!r.ok())
        return ParseResult::kIncomplete;
    consumed = r.consumed();
    m.bytes = bytes.substr(0, consumed);
    out = std::move(m);
    return ParseResult::kParsed;
}

} // namespace sim
