#pragma once
// A connection to a query server: portfolio, account state, profit list and
// the placed, filled, delivery and RQ orders, submit orders and messages.
// Two per handle: the order-query module (kind 1) and the account-query module
// (kind 0); either may deliver any of the query replies.
#include "framework/base/ResumableList.h"
#include "kvex/QueryRecords.h"
#include "kvex/modules/KVEXModule.h"

class KVEXQuery : public kvex::KVEXModule<KVEXQuery> {
public:
    KVEXQuery(kvex::EWrapper* wrapper, int kind);

    void onDisconnected() override;

    bool connect(const char* host, int port, int userId);
    bool identify(int userId);
    void disconnect();
    bool reqPortfolio();
    bool reqAccountState(int a);
    bool reqHistoryPlacedOrder(int a, int b, int c);
    bool reqHistoryFilledOrder(int a, int b, int c);
    bool reqDayPlacedOrder(int a);
    bool reqDayFilledOrder(int a);
    bool reqDeliveryOrder(int a, int b, int c);
    bool reqRQPos(int a);
    bool reqSumbitOrder(int a);
    bool reqProfitList(int a);
    bool recvMessage(const char* s1, const char* s2, const char* s3, const char* s4);

    bool checkConnections();
    bool isConnected() const { return m_connected.isSet(); }
    int kind() const { return m_kind; }

private:
    friend class MessageConnection<KVEXQuery>;

    // The requests that call checkConnections first.
    bool guardedRequest(int32_t messageCode, std::initializer_list<int32_t> values);
    bool plainRequest(int32_t messageCode, std::initializer_list<int32_t> values);

    bool decodeAccountInfo(Coder& coder, int32_t version);
    bool decodePortfolio(Coder& coder, int32_t version);
    bool decodeDayPlacedOrder(Coder& coder, int32_t version);
    bool decodeDayFilledOrder(Coder& coder, int32_t version);
    bool decodeDeliveryOrder(Coder& coder, int32_t version);
    bool decodeRQPos(Coder& coder, int32_t version);
    bool decodeOrderList(Coder& coder, int32_t version);
    bool decodeHistoryPlacedOrder(Coder& coder, int32_t version);
    bool decodeHistoryFilledOrder(Coder& coder, int32_t version);
    bool decodeProfitList(Coder& coder, int32_t version);

    const int m_kind;
    ConnectionFlag m_connected;
    // List replies that arrive in pieces go on where they stopped.
    ResumableList<PositionStruct> m_portfolio;
    ResumableList<OrderList> m_dayPlaced;
    ResumableList<OrderList> m_dayFilled;
    ResumableList<OrderList> m_historyPlaced;
    ResumableList<OrderList> m_historyFilled;
    ResumableList<OrderList> m_orderList;
    ResumableList<DeliveryOrderStruct> m_deliveries;
    ResumableList<RQPostionStruct> m_rqPos;
    ResumableList<ProfitStruct> m_profits;
};
