#pragma once
#include <cstdint>
#include <string>

class RingQueue;

// An ok flag over one RingQueue. Every operation does nothing once the flag
// is false, so the first failure of a message sticks.
class NetSerializer {
public:
    explicit NetSerializer(RingQueue* queue) : m_ok(queue != nullptr), m_queue(queue) {}

    bool encode(const void* data, int len);
    bool decode(void* out, int len);
    bool encode(int32_t v);
    bool decode(int32_t& v);
    bool encode(int64_t v);
    bool decode(int64_t& v);
    bool encode(double v);
    bool decode(double& v);
    bool encode(const std::string& s);
    bool decode(std::string& s);

    bool encodeDynamic(const void* data, int len);
    bool encodeDynamic(int32_t v);
    bool encodeDynamic(int64_t v);
    bool encodeDynamic(double v);
    bool encodeDynamic(const std::string& val);

    bool isValid() const { return m_ok; }

private:
    bool m_ok;
    RingQueue* m_queue;
};
