#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// One TCP connection to a local server over a plain blocking socket, read line by line: what
// the benchmarks' blocking reference clients are made of, with no time-outs or limits.
class BlockingConnection
{
public:
    explicit BlockingConnection(std::uint16_t port)
        : m_port(port)
    { }
    BlockingConnection(const BlockingConnection &) = delete;
    BlockingConnection &operator=(const BlockingConnection &) = delete;
    ~BlockingConnection() { close(); }

    void open()
    {
        close();
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("connect");
        // As the clients measured against it, which write each command whole.
        const int noDelay = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        m_buffer.clear();
    }

    void close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

    void command(const std::string &text)
    {
        const std::string bytes = text + "\r\n";
        if (::write(m_socket, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("write");
    }

    // The next line, without its CRLF.
    std::string line()
    {
        std::string::size_type end;
        while ((end = m_buffer.find("\r\n")) == std::string::npos) {
            char chunk[4096];
            const ssize_t got = ::read(m_socket, chunk, sizeof chunk);
            if (got <= 0)
                throw std::runtime_error("read");
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
        std::string result = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 2);
        return result;
    }

private:
    std::uint16_t m_port;
    int m_socket = -1;
    std::string m_buffer;
};
