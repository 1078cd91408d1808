#pragma once
// The record behind the opaque handle the exports hand out.
#include "qumle/qumle.h"

class QUMLEImp;
class QUMLEWrapper;

struct QUMLEHandle {
    QUMLEImp* imp = nullptr;         // one reference held by the handle
    QUMLEWrapper* wrapper = nullptr; // one reference held by the handle, one by imp
    void* userData = nullptr;        // the caller's; never used by the library
    QUMLECallbacks callbacks = {};   // guarded by the wrapper's handle mutex
};

static_assert(sizeof(void*) != 8 || sizeof(QUMLEHandle) == 64, "the handle is 64 bytes");
