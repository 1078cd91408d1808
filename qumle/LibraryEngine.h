#pragma once
// The library's one network engine: one poll task, one worker per pool. It
// exists from the library's loading to its unloading and serves every handle.
class NetEngine;

extern NetEngine* const g_engine;
