#include "qumle/QUMLEImp.h"

#include "framework/base/Logger.h"
#include "framework/base/NetEngine.h"
#include "framework/base/RingQueue.h"
#include "qumle/HistoricalCodec.h"
#include "qumle/LibraryEngine.h"

#include <string>

namespace {

constexpr int32_t kReplyError = 3;
constexpr int32_t kRequestBars = 4;
constexpr int32_t kRequestTicks = 5;
constexpr int32_t kReplyBars = 6;
constexpr int32_t kReplyTicks = 7;
constexpr int32_t kRequestBarList = 8;

// 历史数据解码失败 (historical-data decoding failed), GBK.
constexpr const char* kBarDecodeFailed = "\xc0\xfa\xca\xb7\xca\xfd\xbe\xdd\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc";

} // namespace

QUMLEImp::QUMLEImp(qumle::EWrapper* wrapper) : m_wrapper(wrapper)
{
    bind(kReplyError, &QUMLEImp::decodeError);
    bind(kReplyBars, &QUMLEImp::decodeHistoricalData);
    bind(kReplyTicks, &QUMLEImp::decodeHistoricalTickData);
    // Once the greeting is read the dispatcher goes on at once: a reply that
    // arrived in the same read is decoded now, not when more bytes happen to
    // come (a server that has said everything would never send them).
    expectGreeting(AfterGreeting::GoOn);
    m_wrapper->addRef();
}

QUMLEImp::~QUMLEImp()
{
    m_wrapper->release();
}

bool QUMLEImp::connect(const char* host, int port)
{
    if (port < 0 || port > 0xFFFF)
        return false;
    QX::MutexLock lock(m_connectMutex);
    // Whatever the last connection read, the next bytes are a new greeting.
    forgetGreeting();
    // A registration still in force stays: the engine reports the end of its
    // connection (closed by this connect) before it serves the new one.
    if (!socket()->connect(host, port))
        return false;
    g_engine->addClient(this);
    return true;
}

int QUMLEImp::disconnect()
{
    const int result = socket()->close();
    forgetGreeting();
    return result;
}

bool QUMLEImp::reqHistoricalData(int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                                 int32_t param3, int32_t param4, int32_t param5)
{
    if (contract == nullptr)
        return false;
    return request(kRequestBars, [&](Coder& coder) {
        coder.encode(tickerId);
        qumle::encodeContract(coder, *contract);
        coder.encode(param1);
        coder.encode(param2);
        coder.encode(param3);
        coder.encode(param4);
        coder.encode(param5);
    });
}

bool QUMLEImp::reqHistoricalTickData(int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                                     int32_t param3)
{
    if (contract == nullptr)
        return false;
    return request(kRequestTicks, [&](Coder& coder) {
        coder.encode(tickerId);
        qumle::encodeContract(coder, *contract);
        coder.encode(param1);
        coder.encode(param2);
        coder.encode(param3);
    });
}

bool QUMLEImp::reqHistoricalDataVec(const std::vector<HistoricalDataRequest>& requests)
{
    return request(kRequestBarList, [&](Coder& coder) { qumle::encodeHistoricalDataRequestVector(coder, requests); });
}

void QUMLEImp::onGreeting()
{
    m_wrapper->connected();
}

bool QUMLEImp::decodeError(Coder& coder, int32_t)
{
    return decodeErrorReply(coder, *m_wrapper);
}

// A reply that arrives in pieces goes on from the bars its last attempt
// decoded whole: see ResumableList.
bool QUMLEImp::decodeHistoricalData(Coder& coder, int32_t)
{
    int32_t tickerId = 0;
    int32_t sendFlag = 0;
    coder.decode(tickerId);
    const std::vector<BarData>& bars = m_bars.begin(coder);
    m_bars.decode(coder, qumle::decodeBarData, qumle::kMinBarBytes);
    coder.decode(sendFlag);
    if (coder.isValid()) {
        m_wrapper->historicalData(tickerId, bars, sendFlag);
        m_bars.finish();
    } else {
        // Once per incomplete reply: a line for every piece that arrives
        // would cost far more than decoding the whole reply.
        if (!m_bars.resumed())
            logDebug("%s", kBarDecodeFailed);
        m_bars.suspend();
    }
    return coder.isValid();
}

bool QUMLEImp::decodeHistoricalTickData(Coder& coder, int32_t)
{
    int32_t tickerId = 0;
    int32_t sendFlag = 0;
    coder.decode(tickerId);
    const std::vector<TickData>& ticks = m_ticks.begin(coder);
    m_ticks.decode(coder, qumle::decodeTickData, qumle::kMinTickBytes);
    coder.decode(sendFlag);
    if (coder.isValid()) {
        m_wrapper->historicalTickData(tickerId, ticks, sendFlag);
        m_ticks.finish();
    } else {
        m_ticks.suspend();
    }
    return coder.isValid();
}

void QUMLEImp::onDisconnected()
{
    // The connection that ended is closed already; the socket may carry a
    // newer one (a connect came first), which this must leave alone. Its
    // greeting is read only after this report: the engine serves the new
    // connection only once the old one's end was reported.
    forgetGreetingOf(endedEpoch());
    m_wrapper->disconnected();
}
