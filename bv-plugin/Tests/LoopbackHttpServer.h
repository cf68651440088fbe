#pragma once

// A tiny HTTP server on 127.0.0.1 for the update-check tests: it answers every request with one
// fixed reply, so the tests never reach the outside network. Replies can be held back until the test
// releases them, or withheld altogether (a server that accepts and never answers).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace bv::test
{
// A socket listening on 127.0.0.1 at a port the system picks, with room for backlog connections
// that wait to be accepted; -1 when there is none. The port goes to boundPort.
inline int listenOnLoopback(int backlog, int& boundPort)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    boundPort = ntohs(address.sin_port);
    return listener;
}

class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        // Accept the request and never answer it.
        bool stall = false;
        // Hold the answer until release() is called.
        bool gated = false;
    };

    explicit LoopbackHttpServer(Reply reply_) : reply(std::move(reply_))
    {
        listener = listenOnLoopback(8, boundPort);
        if (listener < 0)
            return;
        worker = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        stopping.store(true);
        release();
        if (worker.joinable())
            worker.join();
        if (listener >= 0)
            ::close(listener);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return boundPort; }
    std::string url(std::string_view path = "/version/velmora.xml") const
    {
        return "http://127.0.0.1:" + std::to_string(boundPort) + std::string(path);
    }
    int requestCount() const { return requests.load(); }

    void release()
    {
        const std::lock_guard<std::mutex> lock(gateMutex);
        released = true;
        gateChanged.notify_all();
    }

private:
    void serve()
    {
        while (!stopping.load())
        {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            readRequest(connection);
            requests.fetch_add(1);
            if (reply.gated)
            {
                std::unique_lock<std::mutex> lock(gateMutex);
                gateChanged.wait(lock, [this] { return released || stopping.load(); });
            }
            if (reply.stall)
            {
                while (!stopping.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            else
            {
                const std::string answer =
                    "HTTP/1.1 " + std::to_string(reply.status) +
                    " Answer\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(reply.body.size()) +
                    "\r\nConnection: close\r\n\r\n" + reply.body;
                size_t sent = 0;
                while (sent < answer.size())
                {
                    const auto count = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                    if (count <= 0)
                        break;
                    sent += static_cast<size_t>(count);
                }
            }
            ::close(connection);
        }
    }

    static void readRequest(int connection)
    {
        std::string request;
        char chunk[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
        {
            pollfd waiting{connection, POLLIN, 0};
            if (::poll(&waiting, 1, 2000) <= 0)
                return;
            const auto count = ::recv(connection, chunk, sizeof(chunk), 0);
            if (count <= 0)
                return;
            request.append(chunk, static_cast<size_t>(count));
        }
    }

    Reply reply;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool released = false;
    std::thread worker;
};

// A server on this machine too busy to take a connection: its queue of waiting connections is full,
// so a new one is neither taken nor refused until the client's own connection time-out ends it.
class BusyLoopbackServer
{
public:
    BusyLoopbackServer()
    {
        listener = listenOnLoopback(0, boundPort);
        if (listener < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(boundPort));
        // Connections that are never accepted fill the queue.
        for (int& queued : queue)
        {
            queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }
    }

    ~BusyLoopbackServer()
    {
        for (const int queued : queue)
            if (queued >= 0)
                ::close(queued);
        if (listener >= 0)
            ::close(listener);
    }

    BusyLoopbackServer(const BusyLoopbackServer&) = delete;
    BusyLoopbackServer& operator=(const BusyLoopbackServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(boundPort) + "/version/velmora.xml"; }

private:
    int listener = -1;
    int boundPort = 0;
    int queue[4] = {-1, -1, -1, -1};
};
} // namespace bv::test
