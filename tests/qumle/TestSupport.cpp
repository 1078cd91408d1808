#include "tests/qumle/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace qumletest {

const char* const kBarDecodeFailed = "\xc0\xfa\xca\xb7\xca\xfd\xbe\xdd\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc";

namespace {

template <size_t N>
void setText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// Every test executable works in a directory of its own, so the log file each
// QUMLECreate truncates never collides with another test run in parallel.
class WorkingDirectory : public ::testing::Environment {
public:
    void SetUp() override {
        namespace fs = std::filesystem;
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("qumle-test-" + std::to_string(random()));
        fs::create_directories(m_dir);
        m_previous = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::current_path(m_previous, ignored);
        fs::remove_all(m_dir, ignored);
    }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

// gtest takes ownership of the environment.
const ::testing::Environment* const g_workingDirectory =
    ::testing::AddGlobalTestEnvironment(new WorkingDirectory);

}  // namespace

Contract makeContract(int32_t id, const std::string& symbol, const std::string& secType,
                      const std::string& exchange, const std::string& currency) {
    Contract c;
    c.contractId = id;
    setText(c.symbol, symbol);
    setText(c.secType, secType);
    setText(c.exchange, exchange);
    setText(c.currency, currency);
    return c;
}

sim::SimContract simContract(const Contract& c) {
    auto text = [](const char(&field)[16]) {
        const void* nul = std::memchr(field, '\0', sizeof field);
        return std::string(field, nul ? static_cast<const char*>(nul) - field : sizeof field);
    };
    sim::SimContract s;
    s.contractId = c.contractId;
    s.symbol = text(c.symbol);
    s.secType = text(c.secType);
    s.exchange = text(c.exchange);
    s.currency = text(c.currency);
    return s;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t countOf(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

}  // namespace qumletest
