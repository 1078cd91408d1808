#pragma once
// The simulated version-update server. No greeting. Its one request (int32 1,
// text, int32 1; parsed with code kUpdateRequest) gets one version 53 with
// the version text, "1.0.0" until set.
#include "sim/TradingServer.h"

namespace sim {

class UpdateServer : public TradingServer {
public:
    explicit UpdateServer(Options options = Options());
    ~UpdateServer() override;

    void setVersionText(std::string versionNum);

protected:
    std::string answer(const ClientMessage& message, int connection, bool& hangUp) override;

private:
    std::string m_versionNum = "1.0.0"; // guarded by the server's lock
};

} // namespace sim
