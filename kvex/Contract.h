#pragma once
// The 100-byte instrument record shared by the trading library, the
// historical-data library and the Java bridge. Its layout is part of both
// libraries' interfaces.
#include <cstdint>

struct Contract {
    int32_t contractId = 0;
    char symbol[16] = {};
    char secType[16] = {};
    char exchange[16] = {};
    char currency[16] = {};
    char localSymbol[32] = {};
};

static_assert(sizeof(Contract) == 100, "Contract is 100 bytes on the wire's platforms");
