// Compiled only: javac's header for util.JQumle and the bridge's own
// declarations must name the same six functions with the same parameter
// types, or the two extern "C" declarations conflict and this fails to build.
#include "util_JQumle.h"

#include "JQumle/JQumle.h"
