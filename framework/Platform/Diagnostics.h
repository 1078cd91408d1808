#pragma once
// Lines the platform layer has to report but cannot log itself (the logger
// sits above it): the logger installs itself as the sink when it is loaded.
namespace QX {
namespace os {

using DiagnosticSink = void (*)(const char* line);

void setDiagnosticSink(DiagnosticSink sink);
// Hands the line to the sink; dropped while none is installed.
void reportDiagnostic(const char* line);

} // namespace os
} // namespace QX
