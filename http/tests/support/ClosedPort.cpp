/*
 * Binds a loopback TCP socket to a port the kernel chooses but never listens on it, so connections
 * are refused, and keeps the socket open until destruction.
 */
#include "ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TClosedPort::TClosedPort()
{
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // If socket, bind or getsockname fails, FPort stays 0.
    if (FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        FPort = ntohs(addr.sin_port);
}

TClosedPort::~TClosedPort()
{
    if (FSocket >= 0)
        ::close(FSocket);
}
