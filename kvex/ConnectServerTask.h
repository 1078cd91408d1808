#pragma once
// Connects the business modules of one handle to the servers of a list, in
// list order, each by its server id. The login reply runs it on the login
// module's worker; a module's reconnect posts it, with its own server alone,
// to the process-wide pool. It reaches its handle through the handle's
// wrapper when it runs, so a handle destroyed meanwhile is not touched, and
// the handle's destruction waits for a task that is running. A disconnect
// pass after the task was made, or the handle's destruction, stops it before
// its next connect.
#include "framework/base/Task.h"
#include "kvex/ConnectTickets.h"
#include "kvex/CoreRecords.h"

#include <cstdint>
#include <map>
#include <vector>

class KVEXWrapper;
struct KVEXHandle;

class ConnectServerTask : public QX::Task {
public:
    // What the task is for: the servers of a login reply, each connected
    // whatever its module's state; or a module's reconnect, which leaves a
    // module alone that is connected by the time the task runs.
    enum class Purpose { LoginReply, Reconnect };

    // Takes a reference on the wrapper, released when the task goes.
    ConnectServerTask(KVEXWrapper* wrapper, const std::vector<AddressInfo>& servers, int32_t userId,
                      Purpose purpose = Purpose::LoginReply);
    ~ConnectServerTask() override;
    ConnectServerTask(const ConnectServerTask&) = delete;
    ConnectServerTask& operator=(const ConnectServerTask&) = delete;

    intptr_t run() override;
    void done(intptr_t result) override; // destroys the task

    // Whether the connect of that server id succeeded.
    bool connectResult(AddrressId id);

private:
    bool connect(KVEXHandle& handle, const AddressInfo& server) const;
    // The module's connect through connect(), unless the task may no longer;
    // passEndsIt: the disconnect pass ends that module's connection.
    template <class Module, class Connect>
    bool connectModule(Module* module, const Connect& connect, bool passEndsIt) const;
    template <class Module>
    bool connectOrReconnect(Module* module, const char* host, int port) const;
    // Whether the task may still connect: no disconnect pass since it was made,
    // and the handle not being destroyed.
    bool mayConnect() const;

    KVEXWrapper* const m_wrapper;
    const kvex::ConnectTickets::Ticket m_ticket;
    const std::vector<AddressInfo> m_servers;
    const int32_t m_userId;
    const Purpose m_purpose;
    std::map<AddrressId, bool> m_results;
};
