/*
 * Keeps one process-wide sink in an atomic pointer, loaded once per report so that test and call
 * agree.
 */
#include "Diagnostics.h"

#include <atomic>

namespace QX {
namespace os {

namespace {
std::atomic<DiagnosticSink> g_sink{nullptr};
}

void setDiagnosticSink(DiagnosticSink sink)
{
    g_sink.store(sink);
}

void reportDiagnostic(const char* line)
{
    if (const DiagnosticSink sink = g_sink.load())
        sink(line);
}

} // namespace os
} // namespace QX
