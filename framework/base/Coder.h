#pragma once
#include "NetSerializer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The facade every message and record codec receives. Wire integers are 32
// bits whatever their declared name; 8-byte integers exist only as decoded
// fields of the historical-data records. Callers read the outcome once,
// through isValid(), after the last field.
class Coder {
public:
    explicit Coder(RingQueue* queue) : m_serializer(queue) {}
    Coder(const Coder&) = delete;
    Coder& operator=(const Coder&) = delete;

    void encode(int32_t v) { m_serializer.encode(v); }
    void decode(int32_t& v) { m_serializer.decode(v); }
    void decode(int64_t& v) { m_serializer.decode(v); }
    void encode(double v) { m_serializer.encode(v); }
    void decode(double& v) { m_serializer.decode(v); }
    void encode(const std::string& s) { m_serializer.encode(s); }
    void decode(std::string& s) { m_serializer.decode(s); }
    void encodeText(const char* data, size_t len) { m_serializer.encodeText(data, len); }
    void decodeText(char* field, size_t size) { m_serializer.decodeText(field, size); }
    void skip(int len) { m_serializer.skip(len); }

    void encodeDynamic(int32_t v) { m_serializer.encodeDynamic(v); }
    void encodeDynamic(double v) { m_serializer.encodeDynamic(v); }
    void encodeDynamic(const std::string& s) { m_serializer.encodeDynamic(s); }

    bool isValid() const { return m_serializer.isValid(); }
    // The queue the message is read from or written to.
    RingQueue* queue() const { return m_serializer.queue(); }

private:
    NetSerializer m_serializer;
};
