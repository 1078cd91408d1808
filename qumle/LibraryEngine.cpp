#include "qumle/LibraryEngine.h"

#include "framework/base/NetEngine.h"

#include <memory>

namespace {

class LibraryEngine {
public:
    LibraryEngine() : m_engine(makeLibraryEngine(1)) {}
    ~LibraryEngine() { destroyLibraryEngine(m_engine); }
    LibraryEngine(const LibraryEngine&) = delete;
    LibraryEngine& operator=(const LibraryEngine&) = delete;

    NetEngine* get() const { return m_engine.get(); }

private:
    std::unique_ptr<NetEngine> m_engine;
};

const LibraryEngine s_libraryEngine;

}  // namespace

NetEngine* const g_engine = s_libraryEngine.get();
