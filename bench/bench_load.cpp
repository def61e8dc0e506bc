// A load generator for the server benchmarks, one of several processes, on plain
// non-blocking sockets and epoll so that the load is not the bottleneck. It reads
// commands from its input, one a line:
//   PORT COUNT CONCURRENCY REQUEST-IN-BASE64
// sends the request COUNT times from CONCURRENCY connections at once (each one connects,
// writes the request, reads the answer to the server's close, and starts again) and
// answers "done FAILED" once every connection ended, FAILED counting those refused,
// broken or not answered "200 OK".
//
// With --serve it is the load's own ceiling instead: a server cheaper than any real one,
// which reads each request to its body's end, writes a canned answer and closes. It says
// where it listens as the stand-in does, and ends when its input closes.
#include <QByteArray>
#include <QList>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;

void noDelay(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One connection of the load; its slot number rides in the epoll event.
struct Connection
{
    int fd = -1;
    size_t written = 0;
    bool connected = false;
    bool ok = false; // the answer's first bytes said 200
};

int generate(quint16 port, const QByteArray &request, int count, int concurrency)
{
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<Connection> connections(size_t(std::max(1, std::min(concurrency, count))));
    int started = 0;
    int ended = 0;
    int failed = 0;

    const auto open = [&](uint32_t slot) {
        Connection &c = connections[slot];
        c = Connection();
        ++started;
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        noDelay(c.fd);
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.u32 = slot;
        if (connect(c.fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0 && errno != EINPROGRESS)
            event.events = EPOLLIN; // the read that follows sees the error
        epoll_ctl(poller, EPOLL_CTL_ADD, c.fd, &event);
    };
    const auto end = [&](uint32_t slot) {
        Connection &c = connections[slot];
        close(c.fd);
        c.fd = -1;
        ++ended;
        failed += c.ok ? 0 : 1;
        if (started < count)
            open(slot);
    };

    for (uint32_t slot = 0; slot < connections.size(); ++slot)
        open(slot);
    epoll_event events[64];
    char buffer[16384];
    while (ended < count) {
        const int n = epoll_wait(poller, events, 64, kWaitMs);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            // Nothing moved for the whole wait: whatever is open failed.
            for (uint32_t slot = 0; slot < connections.size(); ++slot) {
                if (connections[slot].fd >= 0) {
                    close(connections[slot].fd);
                    connections[slot].fd = -1;
                }
            }
            failed += count - ended;
            break;
        }
        for (int i = 0; i < n; ++i) {
            const uint32_t slot = events[i].data.u32;
            Connection &c = connections[slot];
            if (!c.connected && (events[i].events & EPOLLOUT)) {
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error) {
                    end(slot);
                    continue;
                }
                c.connected = true;
            }
            if (c.connected && c.written < size_t(request.size())) {
                const ssize_t w = write(c.fd, request.constData() + c.written, size_t(request.size()) - c.written);
                if (w < 0 && errno != EAGAIN) {
                    end(slot);
                    continue;
                }
                c.written += size_t(std::max<ssize_t>(w, 0));
                if (c.written == size_t(request.size())) {
                    epoll_event event{};
                    event.events = EPOLLIN;
                    event.data.u32 = slot;
                    epoll_ctl(poller, EPOLL_CTL_MOD, c.fd, &event);
                }
                continue;
            }
            // The answer, read to the server's close.
            for (bool first = true;; first = false) {
                const ssize_t r = read(c.fd, buffer, sizeof buffer);
                if (r > 0) {
                    if (first && !c.ok)
                        c.ok = r >= 12 && std::memcmp(buffer + 8, " 200", 4) == 0;
                    continue;
                }
                if (r < 0 && errno == EAGAIN)
                    break;
                if (r < 0)
                    c.ok = false;
                end(slot);
                break;
            }
        }
    }
    close(poller);
    return failed;
}

// Where a request's body ends, or 0 while it has not all arrived.
size_t requestEnd(const std::string &data)
{
    const size_t headers = data.find("\r\n\r\n");
    if (headers == std::string::npos)
        return 0;
    const size_t at = data.find("Content-Length: ");
    const size_t length = at < headers ? std::strtoul(data.c_str() + at + 16, nullptr, 10) : 0;
    return data.size() >= headers + 4 + length ? headers + 4 + length : 0;
}

int serve()
{
    static const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><answer><status>OK</status></answer>";
    static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(listener, reinterpret_cast<const sockaddr *>(&at), sizeof at) < 0 || listen(listener, SOMAXCONN) < 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size) < 0)
        return 1;
    std::printf("listening http://127.0.0.1:%u\n", unsigned(ntohs(at.sin_port)));
    std::fflush(stdout);

    const int poller = epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {listener, int(STDIN_FILENO)}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    }
    std::vector<std::string> pending; // by descriptor
    epoll_event events[64];
    char buffer[16384];
    for (;;) {
        const int n = epoll_wait(poller, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == STDIN_FILENO) {
                if (read(fd, buffer, sizeof buffer) <= 0)
                    return 0;
                continue;
            }
            if (fd == listener) {
                int accepted;
                while ((accepted = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    noDelay(accepted);
                    epoll_event event{};
                    event.events = EPOLLIN;
                    event.data.fd = accepted;
                    epoll_ctl(poller, EPOLL_CTL_ADD, accepted, &event);
                    if (pending.size() <= size_t(accepted))
                        pending.resize(size_t(accepted) + 1);
                }
                continue;
            }
            std::string &data = pending[size_t(fd)];
            ssize_t r;
            while ((r = read(fd, buffer, sizeof buffer)) > 0)
                data.append(buffer, size_t(r));
            const bool closed = r == 0 || (r < 0 && errno != EAGAIN);
            if (!closed && !requestEnd(data))
                continue;
            if (!closed && write(fd, answer.data(), answer.size()) < 0)
                std::perror("write");
            data.clear();
            close(fd);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0)
        return serve();
    std::string line;
    while (std::getline(std::cin, line)) {
        const QList<QByteArray> f = QByteArray::fromStdString(line).split(' ');
        if (f.size() != 4)
            return 1;
        const int failed =
            generate(quint16(f.at(0).toUInt()), QByteArray::fromBase64(f.at(3)), f.at(1).toInt(), f.at(2).toInt());
        std::printf("done %d\n", failed);
        std::fflush(stdout);
    }
    return 0;
}
