#include "qumle/LibraryEngine.h"

#include "framework/Platform/Process.h"
#include "framework/base/NetEngine.h"

#include <memory>

namespace {

class LibraryEngine {
public:
    LibraryEngine() : m_engine(std::make_unique<NetEngine>(1, nullptr)) {}
    ~LibraryEngine() { destroyLibraryEngine(m_engine); }
    LibraryEngine(const LibraryEngine&) = delete;
    LibraryEngine& operator=(const LibraryEngine&) = delete;

    NetEngine* get() const { return m_engine.get(); }

private:
    std::unique_ptr<NetEngine> m_engine;
};

const LibraryEngine s_libraryEngine;

// Defined after the engine, so its exit hook is registered after the engine's
// destructor and runs before it: at exit the engine is left to the system.
[[maybe_unused]] const bool s_exitWatched = (QX::os::watchProcessExit(), true);

} // namespace

NetEngine* const g_engine = s_libraryEngine.get();
