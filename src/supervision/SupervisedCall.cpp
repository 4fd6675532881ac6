/*
 * Takes over one connect, bind or setsockopt reported by a seccomp notification and makes it on a
 * duplicate of the caller's socket. take() has to succeed first: it copies the argument bytes,
 * checks that the notification is still live, duplicates the socket and derives the target.
 * carryOut() then passes on the same copied bytes the target was derived from, and finish() is for
 * a connect that carryOut() left pending. The object owns its descriptor, which moves with it and
 * is closed exactly once.
 */
#include "SupervisedCall.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <seccomp.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zentavi {

SupervisedCall::SupervisedCall(SupervisedCall &&other) noexcept {
    *this = std::move(other);
}

SupervisedCall &SupervisedCall::operator=(SupervisedCall &&other) noexcept {
    if (this != &other) {
        release();
        m_id = other.m_id;
        m_kind = other.m_kind;
        m_transport = other.m_transport;
        // Copies the whole union, so it does not matter whether an address or an option value was
        // read into it.
        std::memcpy(m_value, other.m_value, sizeof m_value);
        m_length = other.m_length;
        m_level = other.m_level;
        m_option = other.m_option;
        m_target = other.m_target;
        m_socket = std::exchange(other.m_socket, -1);
    }
    return *this;
}

SupervisedCall::~SupervisedCall() {
    release();
}

void SupervisedCall::release() {
    if (m_socket >= 0)
        ::close(std::exchange(m_socket, -1));
}

int SupervisedCall::take(const seccomp_notif &n, int listener, int pidfd, SupervisedCall &call) {
    call.release();
    call.m_id = n.id;
    if (n.data.nr == SCMP_SYS(connect))
        call.m_kind = CallKind::Connect;
    else if (n.data.nr == SCMP_SYS(bind))
        call.m_kind = CallKind::Bind;
    else if (n.data.nr == SCMP_SYS(setsockopt))
        call.m_kind = CallKind::Join;
    else
        return ENOSYS;

    const bool join = call.m_kind == CallKind::Join;
    // connect and bind pass (fd, address, length), so the length is argument 2; setsockopt passes
    // (fd, level, option, value, length), so it is argument 4 and the value pointer argument 3.
    const std::uint64_t length = n.data.args[join ? 4 : 2];
    // The lower bound guarantees that a family field can be read; the upper one keeps the copy
    // below inside the union, with less room for an address than for a join's value.
    if (length < sizeof(sa_family_t) ||
        length > (join ? sizeof call.m_value : sizeof call.m_address))
        return EINVAL;
    call.m_level = static_cast<int>(n.data.args[1]);
    call.m_option = static_cast<int>(n.data.args[2]);
    iovec local{call.m_value, length};
    iovec remote{reinterpret_cast<void *>(n.data.args[join ? 3 : 1]), length};
    if (::process_vm_readv(static_cast<pid_t>(n.pid), &local, 1, &remote, 1, 0) !=
        static_cast<ssize_t>(length))
        return errno == ESRCH ? 0 : EFAULT;
    call.m_length = static_cast<socklen_t>(length);
    // What was read belongs to the call still waiting, not to a thread that died and whose
    // number came back.
    if (seccomp_notify_id_valid(listener, n.id) != 0)
        return 0;

    const int socket =
        static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, static_cast<int>(n.data.args[0]), 0));
    if (socket < 0)
        return errno == ESRCH ? 0 : EBADF;
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    call.m_socket = socket;
    int domain = 0, type = 0;
    socklen_t size = sizeof domain;
    if (::getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0)
        return ENOTSOCK;
    size = sizeof type;
    ::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &size);
    // The family and type come from the socket itself, not from the address, so other kinds of
    // socket are refused whatever address was passed.
    if (domain != AF_INET && domain != AF_INET6)
        return EACCES;
    if (type == SOCK_STREAM)
        call.m_transport = Transport::Stream;
    else if (type == SOCK_DGRAM)
        call.m_transport = Transport::Datagram;
    else
        return EACCES;
    if (join) {
        const std::optional<IpAddress> group =
            joinedGroup(call.m_level, call.m_option, call.m_value, call.m_length);
        if (!group)
            return EINVAL;
        call.m_target = Endpoint{*group, 0};
        return kTaken;
    }
    call.m_target =
        endpointFrom(reinterpret_cast<const sockaddr *>(&call.m_address), call.m_length);
    if (!call.m_target && !call.reachesNothing())
        return EAFNOSUPPORT;
    return kTaken;
}

int SupervisedCall::carryOut(bool &pending) {
    pending = false;
    const auto *address = reinterpret_cast<const sockaddr *>(&m_address);
    if (m_kind == CallKind::Bind)
        return ::bind(m_socket, address, m_length) == 0 ? 0 : errno;
    if (m_kind == CallKind::Join)
        return ::setsockopt(m_socket, m_level, m_option, m_value, m_length) == 0 ? 0 : errno;
    // The socket is the decoder's own: its blocking mode is shared with the decoder, whose
    // thread waits in this very call, so it is changed only for the moment of the connect.
    const int flags = ::fcntl(m_socket, F_GETFL);
    // A socket that was already non-blocking gets EINPROGRESS as its ordinary answer; only a
    // blocking caller expects the final outcome, so only then is the connect reported as pending.
    const bool blocking = flags >= 0 && !(flags & O_NONBLOCK);
    if (blocking)
        ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
    const int result = ::connect(m_socket, address, m_length) == 0 ? 0 : errno;
    if (blocking)
        ::fcntl(m_socket, F_SETFL, flags);
    pending = blocking && result == EINPROGRESS;
    return result;
}

int SupervisedCall::finish() {
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so the outcome has to be kept from the first call.
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

} // namespace zentavi
