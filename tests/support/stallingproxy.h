#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A TCP relay on 127.0.0.1 in front of a real server. stall() makes it stop passing bytes on, in both
// directions, while every connection stays open: to the client, a server that hangs (as a server process
// stopped with SIGSTOP does, whose machine still acknowledges every packet). So that a faulty client fails a
// test instead of hanging it, a stall ends by itself after `ms`.
class StallingProxy
{
public:
    StallingProxy(const QString &host, int port);
    ~StallingProxy();
    StallingProxy(const StallingProxy &) = delete;
    StallingProxy &operator=(const StallingProxy &) = delete;

    int port() const { return m_port; }
    void stall(int ms);
    void resume();
    // The connections open now stop passing bytes on for good, while later ones relay as usual: a client that
    // attaches again reaches the server.
    void freezeOpen();
    // The connections open now are closed on both sides: to the client, a network that dropped it; to the
    // server, a client that left.
    void dropOpen();

private:
    struct Link
    {
        std::atomic<bool> frozen = false;
        std::atomic<bool> dropped = false;
        std::atomic<bool> closed = false;
    };
    bool stalled() const;
    void acceptLoop();
    void relay(int client, int server, std::shared_ptr<Link> link);

    QString m_host;
    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_stalledUntil = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_relays;
    std::vector<std::shared_ptr<Link>> m_links;
};
