/*
 * Builds contracts, converts them to the simulator's form and counts substrings for the tests; it
 * also registers the environment for the working directory during static initialisation.
 */
#include "tests/qumle/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qumletest {

const char* const kBarDecodeFailed = "\xc0\xfa\xca\xb7\xca\xfd\xbe\xdd\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc";

namespace {

using qxtest::setText;

// The variable only makes the registration run before main; googletest owns and deletes the
// environment.
const ::testing::Environment* const g_workingDirectory =
    ::testing::AddGlobalTestEnvironment(new qxtest::OwnWorkingDirectory("qumle-test-"));

} // namespace

Contract makeContract(int32_t id, const std::string& symbol, const std::string& secType, const std::string& exchange,
                      const std::string& currency)
{
    Contract c;
    c.contractId = id;
    setText(c.symbol, symbol);
    setText(c.secType, secType);
    setText(c.exchange, exchange);
    setText(c.currency, currency);
    return c;
}

sim::SimContract simContract(const Contract& c)
{
    // A field with all 16 bytes used has no terminator: memchr finds none and all 16 characters
    // are taken.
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

size_t countOf(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    // Resumes behind each match, so "aa" counts once in "aaa"; needle must not be empty, or the
    // search never advances.
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

} // namespace qumletest
