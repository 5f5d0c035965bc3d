/*
 * Creates and binds a UDP socket; the caller owns the returned descriptor and must close it, while
 * a failed bind closes it here.
 */
#include "device/link/LinkSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int OpenLinkSocket(int32_t LocalPort)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Only the low 16 bits of the port are used.
    local.sin_port = htons(static_cast<uint16_t>(LocalPort & 0xFFFF));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
