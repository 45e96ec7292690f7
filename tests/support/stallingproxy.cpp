/*
 * Passes bytes between a client and a server on threads of its own. One thread accepts and dials
 * the server, then starts a relay thread for each pair; the calls from the test only set atomic
 * flags and a deadline, which the relay loops look at between short polls. The mutex guards the
 * lists of links and threads, not the bytes.
 */
#include "stallingproxy.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
qint64 nowMs()
{
    // Monotonic milliseconds, so a change of the system time neither ends nor lengthens a stall.
    return QDeadlineTimer::current().deadline();
}

bool sendAll(int fd, const char *data, ssize_t size)
{
    // send may take only part of the block, so the rest is offered again; MSG_NOSIGNAL turns a
    // closed peer into an error instead of a SIGPIPE that would end the test program.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}
} // namespace

StallingProxy::StallingProxy(const QString &host, int port) : m_host(host), m_serverPort(port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        qFatal("the relay cannot listen");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

StallingProxy::~StallingProxy()
{
    // The acceptor is joined first: it is what adds relay threads, so afterwards the list can be
    // walked without the lock.
    m_stop = true;
    m_acceptor.join();
    for (std::thread &t : m_relays)
        t.join();
    ::close(m_listen);
}

void StallingProxy::stall(int ms)
{
    m_stalledUntil = nowMs() + ms;
}

void StallingProxy::resume()
{
    m_stalledUntil = 0;
}

void StallingProxy::freezeOpen()
{
    std::lock_guard lock(m_mutex);
    for (const auto &link : m_links)
        link->frozen = true;
}

void StallingProxy::dropOpen()
{
    std::lock_guard lock(m_mutex);
    for (const auto &link : m_links)
        link->dropped = true;
}

bool StallingProxy::stalled() const
{
    return nowMs() < m_stalledUntil;
}

void StallingProxy::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(m_serverPort));
        ::inet_pton(AF_INET, m_host.toLatin1().constData(), &address.sin_addr);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            continue;
        }
        std::lock_guard lock(m_mutex);
        // Finished links are forgotten here; their threads stay listed until the destructor joins
        // them.
        std::erase_if(m_links, [](const auto &link) { return link->closed.load(); });
        auto link = std::make_shared<Link>();
        m_links.push_back(link);
        m_relays.emplace_back([this, client, server, link] { relay(client, server, link); });
    }
}

void StallingProxy::relay(int client, int server, std::shared_ptr<Link> link)
{
    char buffer[16384];
    bool open = true;
    while (open && !m_stop && !link->dropped) {
        if (stalled() || link->frozen) {
            // Nothing read, nothing passed on; the kernel still acknowledges what arrives.
            ::usleep(20000);
            continue;
        }
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            // A hang-up or error also leads to recv, whose result then closes both sides.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
            // What arrives once the link is frozen, though it was being waited for before, is never passed
            // on.
            if (n > 0 && link->frozen) continue;
            open = n > 0 && sendAll(i == 0 ? server : client, buffer, n);
        }
    }
    ::close(client);
    ::close(server);
    link->closed = true;
}
