#include "Process.h"

namespace QX {
namespace os {

// Static destructors that run at exit() may still join threads here.
bool processIsExiting() { return false; }

} // namespace os
} // namespace QX
