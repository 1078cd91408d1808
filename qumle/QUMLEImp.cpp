#include "qumle/QUMLEImp.h"

#include "framework/base/Logger.h"
#include "framework/base/NetEngine.h"
#include "framework/base/RingQueue.h"
#include "qumle/HistoricalCodec.h"
#include "qumle/LibraryEngine.h"

#include <string>

namespace {

constexpr int kQueueCapacity = 49152;

constexpr int32_t kRequestVersion = 1;
constexpr int32_t kReplyError = 3;
constexpr int32_t kRequestBars = 4;
constexpr int32_t kRequestTicks = 5;
constexpr int32_t kReplyBars = 6;
constexpr int32_t kReplyTicks = 7;
constexpr int32_t kRequestBarList = 8;

// 历史数据解码失败 (historical-data decoding failed), GBK.
constexpr const char* kBarDecodeFailed = "\xc0\xfa\xca\xb7\xca\xfd\xbe\xdd\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc";

}  // namespace

QUMLEImp::QUMLEImp(qumle::EWrapper* wrapper)
    : NetBusiness(kQueueCapacity, -1),
      m_handlers{{kReplyError, &QUMLEImp::decodeError},
                 {kReplyBars, &QUMLEImp::decodeHistoricalData},
                 {kReplyTicks, &QUMLEImp::decodeHistoricalTickData}},
      m_wrapper(wrapper) {
    m_wrapper->addRef();
}

QUMLEImp::~QUMLEImp() { m_wrapper->release(); }

bool QUMLEImp::connect(const char* host, int port) {
    if (port < 0 || port > 0xFFFF) return false;
    QX::MutexLock lock(m_connectMutex);
    // Whatever the last connection read, the next bytes are a new greeting.
    m_greetedEpoch = 0;
    // A registration still in force stays: the engine reports the end of its
    // connection (closed by this connect) before it serves the new one.
    if (!socket()->connect(host, static_cast<uint16_t>(port))) return false;
    g_engine->addClient(this);
    return true;
}

int QUMLEImp::disconnect() {
    const int result = socket()->close();
    m_greetedEpoch = 0;
    return result;
}

bool QUMLEImp::greeted() const {
    const uint64_t epoch = m_greetedEpoch.load();
    return epoch != 0 && epoch == socket()->epoch();
}

template <class Body>
bool QUMLEImp::queueRequest(int32_t messageCode, const Body& writeBody) {
    RingQueue& queue = *socket()->sendQueue();
    Coder coder(&queue);
    RingQueueTransaction transaction(queue);
    coder.encode(kRequestVersion);
    coder.encode(messageCode);
    writeBody(coder);
    transaction.commitIf(coder.isValid());
    return coder.isValid();
}

bool QUMLEImp::reqHistoricalData(int32_t tickerId, const Contract* contract, int32_t param1,
                                 int32_t param2, int32_t param3, int32_t param4,
                                 int32_t param5) {
    if (contract == nullptr) return false;
    return queueRequest(kRequestBars, [&](Coder& coder) {
        coder.encode(tickerId);
        qumle::encodeContract(coder, *contract);
        coder.encode(param1);
        coder.encode(param2);
        coder.encode(param3);
        coder.encode(param4);
        coder.encode(param5);
    });
}

bool QUMLEImp::reqHistoricalTickData(int32_t tickerId, const Contract* contract, int32_t param1,
                                     int32_t param2, int32_t param3) {
    if (contract == nullptr) return false;
    return queueRequest(kRequestTicks, [&](Coder& coder) {
        coder.encode(tickerId);
        qumle::encodeContract(coder, *contract);
        coder.encode(param1);
        coder.encode(param2);
        coder.encode(param3);
    });
}

bool QUMLEImp::reqHistoricalDataVec(const std::vector<HistoricalDataRequest>& requests) {
    return queueRequest(kRequestBarList, [&](Coder& coder) {
        qumle::encodeHistoricalDataRequestVector(coder, requests);
    });
}

bool QUMLEImp::onReceive() {
    RingQueue& queue = *socket()->recvQueue();
    Coder coder(&queue);
    // Once the greeting is read, asking to be called again lets a reply that
    // arrived in the same read be decoded now, not when more bytes happen to
    // come (a server that has said everything would never send them).
    if (m_greetedEpoch.load() != servedEpoch()) return decodeGreeting(coder);
    RingQueueTransaction transaction(queue);
    int32_t version = -1;
    int32_t messageCode = -1;
    coder.decode(version);
    coder.decode(messageCode);
    if (coder.isValid()) {
        const auto handler = m_handlers.find(messageCode);
        if (handler != m_handlers.end()) {
            (this->*handler->second)(coder, version);
        } else {
            // The stream cannot be followed past an unknown message; bytes
            // already received behind it are still dispatched in this pass.
            socket()->close();
        }
    }
    transaction.commitIf(coder.isValid());
    return coder.isValid();
}

bool QUMLEImp::decodeGreeting(Coder& coder) {
    {
        RingQueueTransaction transaction(*socket()->recvQueue());
        int32_t version = 0;
        std::string time;
        std::string randomSequence;
        coder.decode(version);
        coder.decode(time);
        coder.decode(randomSequence);
        transaction.commitIf(coder.isValid());
    }
    if (!coder.isValid()) return false;
    m_greetedEpoch = servedEpoch();
    m_wrapper->connected();
    return true;
}

bool QUMLEImp::decodeError(Coder& coder, int32_t) {
    int32_t tickId = 0;
    int32_t code = 0;
    std::string message;
    coder.decode(tickId);
    coder.decode(code);
    coder.decode(message);
    if (coder.isValid()) m_wrapper->error(tickId, code, message);
    return coder.isValid();
}

// A reply that arrives in pieces goes on from the bars its last attempt
// decoded whole: see ResumableList.
bool QUMLEImp::decodeHistoricalData(Coder& coder, int32_t) {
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
        if (!m_bars.resumed()) logDebug("%s", kBarDecodeFailed);
        m_bars.suspend();
    }
    return coder.isValid();
}

bool QUMLEImp::decodeHistoricalTickData(Coder& coder, int32_t) {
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

void QUMLEImp::onDisconnected() {
    // The connection that ended is closed already; the socket may carry a
    // newer one (a connect came first), which this must leave alone. Its
    // greeting is read only after this report: the engine serves the new
    // connection only once the old one's end was reported.
    if (m_greetedEpoch.load() == endedEpoch()) m_greetedEpoch = 0;
    m_wrapper->disconnected();
}
