#pragma once
// A simulated query server; the back-end runs two (order query and account
// query), and either answers every query. No greeting. Defaults:
// - identify (1), submit order (97), message (86): recorded only;
// - portfolio (33) -> 34; account state (9, a) -> 9 with ticker id a and the
//   account info (set, or sampleAccountInfo());
// - with ticker id a, the list and the send flag (1 until set):
//   profit list (87, a) -> 88, history placed (69, a, b, c) -> 71, history
//   filled (70, a, b, c) -> 72, day placed (35, a) -> 36, day filled
//   (37, a) -> 38, delivery orders (39, a, b, c) -> 40, RQ positions
//   (41, a) -> 42.
// A list holds 2 elements until set (0 allowed), element i being the sample
// of its record (sampleOrderList(i), samplePosition(i), ...). An order list
// 52 or an error 65 goes out only when the test sends one.
#include "sim/TradingServer.h"

#include <map>

namespace sim {

class QueryServer : public TradingServer {
public:
    explicit QueryServer(Options options = Options());
    ~QueryServer() override;

    // The length of every list, or of the list of one reply code (34, 36, ...).
    void setListCount(int32_t count);
    void setListCount(int32_t replyCode, int32_t count);
    void setSendFlag(int32_t sendFlag);
    void setAccountInfo(const AccountInfo& info);

    bool sendError(int32_t tickId, int32_t code, const std::string& message, int connection = -1);

protected:
    std::string answer(const ClientMessage& message, int connection, bool& hangUp) override;

private:
    int32_t listCount(int32_t replyCode) const; // under the server's lock

    // Guarded by the server's lock.
    int32_t m_listCount = 2;
    std::map<int32_t, int32_t> m_listCounts;
    int32_t m_sendFlag = 1;
    AccountInfo m_accountInfo;
};

} // namespace sim
