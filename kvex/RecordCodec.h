#pragma once
// Every trading record codec.
#include "kvex/CoreRecordCodec.h"
#include "kvex/OtherRecordCodec.h"
#include "kvex/QueryRecordCodec.h"
