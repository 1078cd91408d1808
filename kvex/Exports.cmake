# The trading library's exports, in one place: the version script, the .def
# file and the export test are made from this list. KVEXReqOrderId alone is
# exported under its C++ name (int KVEXReqOrderId(void*, int)).
set(KVEX_EXPORTS
  KVEXVersion KVEXCreate KVEXDestory KVEXBindUserData KVEXUserData KVEXSetCallback KVEXTimerFunction
  KVEXConnect KVEXLoginServer KVEXDisconnect KVEXConnectUpdate KVEXCreateUser KVEXUpdatePassword
  KVEXSubscribeMarketData KVEXSubscibeLevel1Data KVEXSubscribeMarketDepth
  KVEXCancelMarketData KVEXCancelLevel1Data KVEXCancelMarketDepth
  _Z14KVEXReqOrderIdPvi KVEXGetOrderId KVEXPlaceOrder KVEXCancelOrder KVEXSubscribeOrderState
  KVEXBachOrder KVEXBachCancelOrder
  KVEXReqPortfolio KVEXReqAccountState KVEXReqProfitList KVEXReqHistoryPlacedOrder KVEXReqHistoryFilledOrder
  KVEXReqDayPlacedOrder KVEXReqDayFilledOrder KVEXReqDeliveryOrder KVEXReqRQPos KVEXReqSumbitOrder
  KVEXRecvMessage KVEXReqRiskParam KVEXReqSymbolQuery KVEXReqFee
  KVEXReqNewsFromJava KVEXReqMTNewsFromJava KVEXReqYJNewsFromJava)
