#pragma once
// The framed protocol's exchanges sent through a command server's WriteRead on channel 1.
#include "CommServer.h"
#include "FramedLink.h"

namespace demo {

class CServerExchange : public IExchange {
public:
    explicit CServerExchange(CCommServer& server) : server_(server) {}
    bool WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen, uint32_t timeoutMs) override
    {
        if (outLen > kDataRoom || inLen > kDataRoom) return false;
        uint32_t sent = 0, received = 0;
        return server_.WriteRead(1, out, uint32_t(outLen), &sent, in, uint32_t(inLen), &received, timeoutMs) &&
               sent == outLen && received == inLen;
    }

private:
    CCommServer& server_;
};

}  // namespace demo
