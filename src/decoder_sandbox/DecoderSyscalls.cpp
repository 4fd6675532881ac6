/*
 * Builds two seccomp filters with libseccomp and loads them into the calling thread. The allowlist
 * comes from a table: addRow turns each row into rules on a Filter, which keeps the first error
 * and loads only if there was none. The connection filter allows everything but hands connects,
 * binds and multicast joins to a supervisor through a listener descriptor. Under supervision it
 * has to be loaded, and its listener passed on, first: the allowlist has no row for seccomp and
 * then refuses sendmsg. With both loaded the kernel takes the stricter answer, so a connect the
 * allowlist permits still waits for the supervisor.
 */
#include "DecoderSyscalls.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <linux/sched.h>
#include <netinet/in.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include "ValuesOutside.h"

namespace zentavi::sandbox {

namespace {

// Decides which libseccomp rules addRow writes for a row. A case that tells arguments apart needs
// rules for the refused values too: a call that matches none of its rules meets the filter's
// default, which kills the process instead of returning an errno.
enum class Check {
    Allow,          // as it is
    Refuse,         // fails with the row's errno
    InetOnly,       // socket: AF_INET and AF_INET6; other families fail
    ThreadsOnly,    // clone: threads of this process; fork-like clones fail
    OwnThreadGroup, // tgkill: threads of this process; others fail
    ExecFromFiles,  // mmap: PROT_EXEC only for a private, read-only file mapping (the loader)
    NoExec,         // mprotect: PROT_EXEC fails
    KnownIoctls,    // ioctl: the requests below; others fail
    KnownPrctls,    // prctl: the options below; others fail
    // Supervised: sendto to the connected peer only, never connecting by itself (TCP Fast
    // Open); the sendmsg family fails (name lookups are asked one at a time: single-request).
    PeerOnly,
    // Allowed without a supervisor, otherwise fails with the row's errno. These calls keep the
    // destination in a structure in memory, and a seccomp filter sees the argument registers, not
    // what they point to.
    UnsupervisedOnly,
};

struct SyscallRow {
    const char *name;
    Check check;
    // Must be non-zero wherever the check can refuse: an errno action with 0 skips the call and
    // still reports success to the caller. Rows that are plain Allow leave it 0.
    int error; // for what fails
    const char *why;
};

// Measured with strace -f on libmpv playing every stream type of the player's suite (HTTP
// TS/MP4/MKV/ASF, HLS with AES keys and fMP4, MMS, RTSP, RTMP, UDP, multicast, RTP, files as
// fd://N, the test cards), software decoded and rendered, sound into a pipe: tests/decoder_sandbox.
// Rows marked "not seen" are reached only at an end or on an error path.
constexpr SyscallRow kSyscalls[] = {
    // Files; Landlock decides which.
    {"openat", Check::Allow, 0, "fontconfig, /etc, /proc/self/fd/N (the PCM pipe)"},
    {"close", Check::Allow, 0, "everything"},
    {"read", Check::Allow, 0, "streams, files, pipes"},
    {"write", Check::Allow, 0, "PCM, wakeup pipes, requests"},
    {"writev", Check::Allow, 0, "not seen: glibc's resolver over TCP, fatal messages"},
    {"lseek", Check::Allow, 0, "files, fd:// streams"},
    {"newfstatat", Check::Allow, 0, "stat() and fstat() of glibc"},
    {"fstatfs", Check::Allow, 0, "fontconfig's cache checks"},
    {"getdents64", Check::Allow, 0, "fontconfig lists its folders"},
    {"readlink", Check::Allow, 0, "fontconfig's realpath()"},
    {"access", Check::Allow, 0, "fontconfig's configuration"},
    {"fcntl", Check::Allow, 0, "non-blocking sockets"},
    {"fadvise64", Check::Allow, 0, "fontconfig, FFmpeg's files"},
    {"pipe2", Check::Allow, 0, "mpv's wakeup pipes"},
    {"eventfd2", Check::Allow, 0, "libmpv's wakeups with a render context"},
    {"sendmsg", Check::UnsupervisedOnly, EPERM,
     "descriptors to the player, before the filter; its address is out of a filter's sight"},
    {"getrusage", Check::Allow, 0, "the decoder reports its own memory"},
    {"getresuid", Check::Allow, 0, "SDL's sound driver checks who runs it"},
    {"sched_getparam", Check::Allow, 0, "SDL's sound thread reads its priority"},
    {"sched_getscheduler", Check::Allow, 0, "SDL's sound thread reads its priority"},
    {"sched_get_priority_max", Check::Allow, 0, "SDL's sound thread reads its priority"},
    {"sched_get_priority_min", Check::Allow, 0, "SDL's sound thread reads its priority"},
    {"getpriority", Check::Allow, 0, "SDL's sound thread reads its priority"},
    {"sched_setscheduler", Check::Refuse, EPERM, "no real-time priority, for no thread"},
    {"sched_setparam", Check::Refuse, EPERM, "no real-time priority, for no thread"},
    {"setpriority", Check::Refuse, EPERM, "no priority change, for no process"},
    {"prlimit64", Check::Refuse, EPERM, "SDL asks for real-time limits; no limit changes"},
    {"getresgid", Check::Allow, 0, "SDL's sound driver checks who runs it"},
    {"getuid", Check::Allow, 0, "libraries asking who runs them"},
    {"geteuid", Check::Allow, 0, "libraries asking who runs them"},
    {"getgid", Check::Allow, 0, "libraries asking who runs them"},
    {"getegid", Check::Allow, 0, "libraries asking who runs them"},
    {"recvmsg", Check::Allow, 0, "the player's commands over the channel"},
    {"ioctl", Check::KnownIoctls, ENOTTY, "none seen; isatty() gets ENOTTY"},
    {"ftruncate", Check::Refuse, EPERM, "the frame buffers are the player's"},
    {"fallocate", Check::Refuse, EPERM, "the frame buffers are the player's"},
    {"truncate", Check::Refuse, EPERM, "nothing is written"},
    {"memfd_create", Check::Refuse, EPERM, "no memory that could be mapped executable"},

    // Waiting and time.
    {"poll", Check::Allow, 0, "sockets, wakeup pipes"},
    {"futex", Check::Allow, 0, "locks and condition variables"},
    {"clock_nanosleep", Check::Allow, 0, "reconnect delays, live pacing"},
    {"nanosleep", Check::Allow, 0, "not seen: older callers of the same"},
    {"clock_gettime", Check::Allow, 0, "not seen: clocks the vDSO cannot answer"},
    {"sched_yield", Check::Allow, 0, "not seen: spin locks"},
    {"sched_getaffinity", Check::Allow, 0, "FFmpeg's thread count"},
    {"sched_setaffinity", Check::Refuse, EPERM,
     "a decoder thread pinning itself: it may not, "
     "nor touch another process"},
    {"restart_syscall", Check::Allow, 0, "not seen: interrupted sleeps"},

    // Memory.
    {"brk", Check::Allow, 0, "malloc"},
    {"mmap", Check::ExecFromFiles, EACCES,
     "malloc, stacks, the frame memfd; code only as the loader maps it (iconv's modules for "
     "MPEG-TS names, NSS modules)"},
    {"munmap", Check::Allow, 0, "malloc"},
    {"mremap", Check::Allow, 0, "not seen: realloc of large blocks"},
    {"mprotect", Check::NoExec, EACCES, "stack guards, RELRO; never executable: no JIT seen"},
    {"madvise", Check::Allow, 0, "malloc returning memory"},

    // Threads and signals.
    {"clone", Check::ThreadsOnly, EPERM, "threads; fork-like clones (posix_spawn) fail"},
    {"clone3", Check::Refuse, ENOSYS, "glibc falls back to clone, whose flags can be checked"},
    {"fork", Check::Refuse, EPERM, "no process of its own"},
    {"vfork", Check::Refuse, EPERM, "no process of its own"},
    {"set_robust_list", Check::Allow, 0, "new threads"},
    {"rseq", Check::Allow, 0, "new threads"},
    {"exit", Check::Allow, 0, "threads ending"},
    {"exit_group", Check::Allow, 0, "not seen (killed): the process ending"},
    {"rt_sigaction", Check::Allow, 0, "libmpv's signal setup"},
    {"rt_sigprocmask", Check::Allow, 0, "threads start with signals blocked"},
    {"rt_sigreturn", Check::Allow, 0, "not seen: after a handler"},
    {"gettid", Check::Allow, 0, "not seen: raise() and abort()"},
    {"getpid", Check::Allow, 0, "raise() and abort()"},
    {"tgkill", Check::OwnThreadGroup, EPERM, "not seen: raise() and abort(), to itself only"},
    {"kill", Check::Refuse, EPERM, "no signal to another process"},
    {"tkill", Check::Refuse, EPERM, "no signal to another process"},
    {"rt_sigqueueinfo", Check::Refuse, EPERM, "no signal to another process"},
    {"rt_tgsigqueueinfo", Check::Refuse, EPERM, "no signal to another process"},
    {"pidfd_send_signal", Check::Refuse, EPERM, "no signal to another process"},
    {"prctl", Check::KnownPrctls, EINVAL, "thread names"},
    // Who and where it runs.
    {"uname", Check::Allow, 0, "glibc"},
    {"sysinfo", Check::Allow, 0,
     "glibc's qsort() sizing its buffer by the memory (the guide reader)"},
    {"getrandom", Check::Allow, 0, "FFmpeg's seeds, TLS, malloc"},

    // Network: IPv4 and IPv6 only. Unix, netlink and the rest fail as glibc's name lookup
    // expects where they are missing (nscd's socket, AI_ADDRCONFIG's interface list).
    {"socket", Check::InetOnly, EACCES, "TCP streams, UDP and RTP, name lookups"},
    {"socketpair", Check::Allow, 0,
     "libcurl's resolver thread wakes the guide reader through a pair; it reaches nothing"},
    {"connect", Check::Allow, 0, "streams, name servers; the player decides each (supervised)"},
    {"bind", Check::Allow, 0, "UDP ports to receive on; the player decides each (supervised)"},
    {"listen", Check::Refuse, EPERM, "never a server"},
    {"getsockname", Check::Allow, 0, "UDP and RTP ports"},
    {"getsockopt", Check::Allow, 0, "connect's outcome"},
    {"getpeername", Check::Allow, 0, "RTSP: the server's address for its RTP"},
    {"setsockopt", Check::Allow, 0, "buffers, multicast groups"},
    {"sendto", Check::PeerOnly, EACCES, "requests, name lookups, the player's channel"},
    {"recvfrom", Check::Allow, 0, "streams, UDP, name lookups"},
    {"sendmmsg", Check::UnsupervisedOnly, EPERM, "glibc's resolver asks A and AAAA at once"},
};

// No ioctl request was seen; each fails with ENOTTY, as isatty()'s TCGETS on a pipe does. With
// render nodes, libdrm's requests (type 'd') pass: Landlock limits them to the render nodes.
constexpr ValueBlock kDrmIoctls{0xff00, 'd' << 8};

// Both options concern a thread's name. Setting no_new_privs is also a prctl and would get EINVAL
// under this list, so it has to be done before the filter is loaded.
const std::vector<ValueBlock> kPrctls = {exactly(PR_SET_NAME), exactly(PR_GET_NAME)};

// Threads share memory, files, signal handlers and the thread group; nothing makes a namespace.
constexpr std::uint64_t kThreadFlags =
    CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
// Tested in the same mask as kThreadFlags and required to be clear there, so one comparison checks
// both sets.
constexpr std::uint64_t kNeverFlags = CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
                                      CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP | CLONE_PTRACE |
                                      CLONE_VFORK | CLONE_PARENT | CLONE_UNTRACED;

// Owns a libseccomp context and gathers rules in it; nothing reaches the kernel until load().
// Errors are kept rather than returned, so callers can add a whole table and look once at the end.
class Filter {
  public:
    // The default action, for calls without a matching rule, ends the whole process and not just
    // the calling thread.
    Filter() : m_context(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
    // Frees the userspace description alone; a filter already loaded stays in force for the life
    // of the process.
    ~Filter() {
        if (m_context)
            seccomp_release(m_context);
    }
    // A copy would release the same context twice.
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    bool ready() const { return m_context != nullptr; }

    // Conditions within one rule must all hold; separate rules for the same call are alternatives.
    // An empty list matches the call whatever its arguments. Needs ready().
    void add(int syscall, std::uint32_t action, std::vector<scmp_arg_cmp> conditions = {}) {
        const int result =
            seccomp_rule_add_array(m_context, action, syscall,
                                   static_cast<unsigned>(conditions.size()), conditions.data());
        // The first failure is kept, since it names the call that began the trouble. libseccomp
        // returns negated errno values, hence the sign change.
        if (result != 0 && m_error.empty())
            m_error = "cannot add a rule for " + name(syscall) + ": " + std::strerror(-result);
    }

    // The argument within the blocks allowed; every other value fails.
    void addOnly(int syscall, unsigned argument, const std::vector<ValueBlock> &allowed,
                 int error) {
        for (const ValueBlock &block : allowed)
            add(syscall, SCMP_ACT_ALLOW, {masked(argument, block)});
        // These refusals are what turns a kill into an errno. The blocks overlap none of the
        // allowed ones, so no value gets two different actions. An empty list of allowed values
        // yields one block with mask 0, which every value matches.
        for (const ValueBlock &block : valuesOutside(allowed))
            add(syscall, SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)),
                {masked(argument, block)});
    }

    std::string load() {
        // The filter covers the native architecture alone: other ones are killed outright.
        if (m_error.empty()) {
            // Reached only with a complete rule set. A filter short of one rule would kill the
            // process at a call the table means to allow or to fail softly, so any earlier error
            // leaves the filter unloaded and is returned.
            const int result = seccomp_load(m_context);
            if (result != 0)
                m_error =
                    std::string("cannot load the system call filter: ") + std::strerror(-result);
        }
        return m_error;
    }

    // The 32-bit mask widens with zeros, so the upper half of the 64-bit argument register is not
    // compared. That suits the int-sized arguments this is used for: socket family, ioctl request,
    // prctl option, thread group.
    static scmp_arg_cmp masked(unsigned argument, const ValueBlock &block) {
        return {argument, SCMP_CMP_MASKED_EQ, block.mask, block.bits};
    }

  private:
    static std::string name(int syscall) {
        // The string is allocated by libseccomp and belongs to the caller; it is null for a number
        // without a name, which free() accepts.
        char *text = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, syscall);
        std::string result = text ? text : std::to_string(syscall);
        std::free(text);
        return result;
    }

    scmp_filter_ctx m_context;
    std::string m_error;
};

void addRow(Filter &filter, const SyscallRow &row, int syscall,
            const SyscallFilterOptions &options) {
    const std::uint32_t refuse = SCMP_ACT_ERRNO(static_cast<std::uint32_t>(row.error));
    switch (row.check) {
    case Check::Allow:
        filter.add(syscall, SCMP_ACT_ALLOW);
        break;
    case Check::Refuse:
        filter.add(syscall, refuse);
        break;
    case Check::InetOnly:
        // With AF_INET (2) and AF_INET6 (10) allowed, AF_UNIX (1) falls into the refused block
        // with mask 0xfffffffe and bits 0, and the caller gets EACCES.
        filter.addOnly(syscall, 0, {exactly(AF_INET), exactly(AF_INET6)}, row.error);
        break;
    case Check::ThreadsOnly:
        // Argument 0 holds the flags. All of kThreadFlags must be set and all of kNeverFlags
        // clear; bits outside both, such as CLONE_SETTLS and CLONE_CHILD_CLEARTID that
        // pthread_create adds, are not looked at.
        filter.add(syscall, SCMP_ACT_ALLOW,
                   {{0, SCMP_CMP_MASKED_EQ, kThreadFlags | kNeverFlags, kThreadFlags}});
        // Without CLONE_THREAD the call would make a new process, and gets the errno. A clone that
        // has CLONE_THREAD but lacks another sharing flag, or carries one of kNeverFlags, matches
        // neither rule and meets the default kill.
        filter.add(syscall, refuse, {{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0}});
        break;
    case Check::OwnThreadGroup:
        // ownProcess must be the id of the process being confined. Left at 0, raise() and abort()
        // would be refused their own signal.
        filter.addOnly(syscall, 0, {exactly(static_cast<std::uint32_t>(options.ownProcess))},
                       row.error);
        break;
    case Check::ExecFromFiles: {
        // Code comes from files only, never writable as mapped: the loader's way.
        constexpr std::uint64_t writeExec = PROT_WRITE | PROT_EXEC;
        // Argument 2 is the protection, argument 3 the flags. Anything not executable passes,
        // whether anonymous, shared or writable.
        filter.add(syscall, SCMP_ACT_ALLOW, {{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0}});
        // The loader's mapping of code: PROT_READ | PROT_EXEC is 5, and 5 & 6 leaves 4, PROT_EXEC
        // without PROT_WRITE; MAP_PRIVATE (2) has neither the anonymous nor the shared bit.
        filter.add(syscall, SCMP_ACT_ALLOW,
                   {{2, SCMP_CMP_MASKED_EQ, writeExec, PROT_EXEC},
                    {3, SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS | MAP_SHARED, 0}});
        // The three refusals cover what the two rules above leave over. First, writable and
        // executable at once, whatever the flags.
        filter.add(syscall, refuse, {{2, SCMP_CMP_MASKED_EQ, writeExec, writeExec}});
        // Executable but not writable, with no file behind it.
        filter.add(syscall, refuse,
                   {{2, SCMP_CMP_MASKED_EQ, writeExec, PROT_EXEC},
                    {3, SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS, MAP_ANONYMOUS}});
        // The same for a shared mapping of a file, whose contents could change through another
        // mapping after it became executable. Anonymous shared mappings are caught by either rule,
        // with the same result.
        filter.add(syscall, refuse,
                   {{2, SCMP_CMP_MASKED_EQ, writeExec, PROT_EXEC},
                    {3, SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS | MAP_SHARED, MAP_SHARED}});
        break;
    }
    case Check::NoExec:
        // Adding PROT_EXEC later is refused even for memory that mmap let through, or a buffer
        // could be filled first and made executable after.
        filter.add(syscall, SCMP_ACT_ALLOW, {{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0}});
        filter.add(syscall, refuse, {{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC}});
        break;
    case Check::KnownIoctls: {
        std::vector<ValueBlock> allowed;
        // With the DRM block allowed, TCGETS (0x5401) still fails: its type byte first differs
        // from 'd' (0x64) at bit 13, so it lies in the refused block with mask 0xe000 and bits
        // 0x4000. Without it the list stays empty and every request gets ENOTTY.
        if (options.renderNodes)
            allowed.push_back(kDrmIoctls);
        filter.addOnly(syscall, 1, allowed, row.error);
        break;
    }
    case Check::KnownPrctls:
        filter.addOnly(syscall, 0, kPrctls, row.error);
        break;
    case Check::PeerOnly:
        // With no supervisor connect itself is unrestricted, so limiting the addresses of sends
        // would gain nothing.
        if (!options.supervised) {
            filter.add(syscall, SCMP_ACT_ALLOW);
            break;
        }
        // Argument 3 holds the flags, argument 4 the destination pointer. glibc's send() arrives
        // here with a null destination, so traffic on connected sockets passes.
        filter.add(syscall, SCMP_ACT_ALLOW,
                   {{3, SCMP_CMP_MASKED_EQ, MSG_FASTOPEN, 0}, {4, SCMP_CMP_EQ, 0, 0}});
        // MSG_FASTOPEN opens the connection inside the send, and the supervisor would never see a
        // connect for it.
        filter.add(syscall, refuse, {{3, SCMP_CMP_MASKED_EQ, MSG_FASTOPEN, MSG_FASTOPEN}});
        // A destination given with the send, as for an unconnected UDP socket, would reach a peer
        // nobody decided on. A call that breaks both rules gets the same errno from either.
        filter.add(syscall, refuse, {{4, SCMP_CMP_NE, 0, 0}});
        break;
    case Check::UnsupervisedOnly:
        filter.add(syscall, options.supervised ? refuse : SCMP_ACT_ALLOW);
        break;
    }
}

// Level and option for setsockopt. Option numbers have meaning only within a level, so the two are
// matched together, and the MCAST_ joins, which exist for both IP versions, have a row under each.
constexpr std::pair<int, int> kMulticastJoins[] = {
    {IPPROTO_IP, IP_ADD_MEMBERSHIP},         {IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP},
    {IPPROTO_IP, MCAST_JOIN_GROUP},          {IPPROTO_IP, MCAST_JOIN_SOURCE_GROUP},
    {IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP},     {IPPROTO_IPV6, MCAST_JOIN_GROUP},
    {IPPROTO_IPV6, MCAST_JOIN_SOURCE_GROUP},
};

} // namespace

// The listener must stay open somewhere for as long as connections are wanted: once its last copy
// is closed, the calls it covers fail with ENOSYS. Each such call blocks its thread until the
// supervisor answers.
int loadConnectionListenerFilter(std::string &error) {
    // Allow is the default because this filter only singles out calls to ask about; refusing the
    // rest is the allowlist's work.
    scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
    if (!context) {
        error = "cannot start the connection filter";
        return -1;
    }
    int listener = -1;
    // From here each step runs only if the ones before it succeeded, so result keeps the first
    // error and a partial filter is never loaded.
    int result = seccomp_rule_add(context, SCMP_ACT_NOTIFY, SCMP_SYS(connect), 0);
    if (result == 0)
        result = seccomp_rule_add(context, SCMP_ACT_NOTIFY, SCMP_SYS(bind), 0);
    // Joining a multicast group: the player checks the group is the line's.
    for (const auto &[level, option] : kMulticastJoins)
        if (result == 0)
            result = seccomp_rule_add(context, SCMP_ACT_NOTIFY, SCMP_SYS(setsockopt), 2,
                                      SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(level)),
                                      SCMP_A2(SCMP_CMP_EQ, static_cast<scmp_datum_t>(option)));
    if (result == 0)
        result = seccomp_load(context);
    // The descriptor comes into being with the load, so it can be asked for only after it.
    if (result == 0)
        listener = seccomp_notify_fd(context);
    if (result != 0 || listener < 0)
        error = std::string("connections unsupervised: ") +
                std::strerror(result != 0 ? -result : -listener);
    // Releases the description on success and failure alike; the loaded filter stays in force.
    seccomp_release(context);
    return listener;
}

std::string loadDecoderSyscallFilter(const SyscallFilterOptions &options) {
    Filter filter;
    if (!filter.ready())
        return "cannot start a system call filter";
    for (const SyscallRow &row : kSyscalls) {
        const int syscall = seccomp_syscall_resolve_name(row.name);
        // The row is left out rather than failing the whole filter. Should the kernel know the
        // call all the same, it meets the default kill and not the row's errno.
        if (syscall == __NR_SCMP_ERROR)
            continue; // unknown to this architecture or libseccomp
        addRow(filter, row, syscall, options);
    }
    return filter.load();
}

} // namespace zentavi::sandbox
