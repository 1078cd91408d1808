#include "sim/QueryServer.h"

#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"

#include <vector>

namespace sim {

namespace {

// Calls the sample function with 0, 1, 2 and so on, so equal counts ask for the same indexes. A
// count of zero or less gives an empty list, which still goes out as a reply.
template <class Record>
std::vector<Record> samples(int32_t count, Record (*sample)(int32_t))
{
    std::vector<Record> records;
    for (int32_t i = 0; i < count; ++i)
        records.push_back(sample(i));
    return records;
}

// The reply code each answered query gets; 0 for the ones only recorded.
int32_t replyCodeOf(int32_t requestCode)
{
    // A new answered query needs an entry here and a case in the switch of answer; with the entry
    // alone it falls to the default and sends nothing.
    static const std::map<int32_t, int32_t> kReplies = {
        {kReqPortfolio, kPortfolio},
        {kReqAccountState, kAccountInfo},
        {kReqProfitList, kProfitList},
        {kReqHistoryPlacedOrder, kHistoryPlacedOrders},
        {kReqHistoryFilledOrder, kHistoryFilledOrders},
        {kReqDayPlacedOrder, kDayPlacedOrders},
        {kReqDayFilledOrder, kDayFilledOrders},
        {kReqDeliveryOrder, kDeliveryOrders},
        {kReqRQPos, kRQPos},
    };
    const auto it = kReplies.find(requestCode);
    return it != kReplies.end() ? it->second : 0;
}

} // namespace

QueryServer::QueryServer(Options options) : TradingServer(Role::kQuery, options), m_accountInfo(sampleAccountInfo())
{
}

QueryServer::~QueryServer()
{
    stop();
}

void QueryServer::setListCount(int32_t count)
{
    // The general count also drops the counts set for single replies, so order matters: setting 5
    // for reply 36 and then 3 for all gives 3 everywhere, while the reverse order keeps 5 for
    // reply 36.
    update([&] {
        m_listCount = count;
        m_listCounts.clear();
    });
}

void QueryServer::setListCount(int32_t replyCode, int32_t count)
{
    update([&] { m_listCounts[replyCode] = count; });
}

void QueryServer::setSendFlag(int32_t sendFlag)
{
    update([&] { m_sendFlag = sendFlag; });
}

void QueryServer::setAccountInfo(const AccountInfo& info)
{
    update([&] { m_accountInfo = info; });
}

bool QueryServer::sendError(int32_t tickId, int32_t code, const std::string& message, int connection)
{
    return send(queryErrorReply(tickId, code, message), connection);
}

int32_t QueryServer::listCount(int32_t replyCode) const
{
    // Takes no lock itself: the caller must hold it, as answer does. An entry of 0 counts as set
    // and gives an empty list instead of the general count.
    const auto it = m_listCounts.find(replyCode);
    return it != m_listCounts.end() ? it->second : m_listCount;
}

std::string QueryServer::answer(const ClientMessage& message, int, bool&)
{
    const int32_t replyCode = replyCodeOf(message.code);
    if (replyCode == 0)
        return std::string();
    int32_t count = 0;
    int32_t sendFlag = 0;
    AccountInfo info;
    locked([&] {
        count = listCount(replyCode);
        sendFlag = m_sendFlag;
        info = m_accountInfo;
    });
    // Every query that is answered carries its ticker id first; the
    // portfolio request has none and its reply does not use it.
    const int32_t a = message.ints.empty() ? 0 : message.ints[0];
    switch (replyCode) {
    case kPortfolio: return portfolioReply(samples(count, samplePosition));
    case kAccountInfo: return accountInfoReply(a, info);
    case kProfitList: return profitListReply(a, samples(count, sampleProfit), sendFlag);
    case kHistoryPlacedOrders: return historyPlacedOrdersReply(a, samples(count, sampleOrderList), sendFlag);
    case kHistoryFilledOrders: return historyFilledOrdersReply(a, samples(count, sampleOrderList), sendFlag);
    case kDayPlacedOrders: return dayPlacedOrdersReply(a, samples(count, sampleOrderList), sendFlag);
    case kDayFilledOrders: return dayFilledOrdersReply(a, samples(count, sampleOrderList), sendFlag);
    case kDeliveryOrders: return deliveryOrdersReply(a, samples(count, sampleDeliveryOrder), sendFlag);
    case kRQPos: return rqPosReply(a, samples(count, sampleRQPosition), sendFlag);
    default: return std::string();
    }
}

} // namespace sim
