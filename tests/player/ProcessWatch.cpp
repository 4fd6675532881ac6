/*
 * Samples this process through /proc on a background thread and keeps the peaks, measured against
 * values taken at construction. Resident memory is read every round, while descriptors and
 * wildcard sockets, which cost more to list, are read every fifth. The peaks are atomics and the
 * socket set is guarded by a mutex, so a test can query them while sampling goes on. Growth past
 * the emergency limit ends the process from the sampling thread.
 */
#include "ProcessWatch.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace zentavi::testing {

namespace {

// For a line like "VmHWM:    1234 kB" this gives 1234; -1 means the file could not be opened or
// has no such field.
qint64 statusKiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Writing 5 to clear_refs starts VmHWM afresh at the current size.
bool resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

bool isWildcard(const QByteArray &hexAddress) {
    // IPv4 0.0.0.0, IPv6 :: and ::ffff:0.0.0.0 (in /proc's word order).
    static const QByteArray mappedAny("0000000000000000FFFF000000000000");
    return hexAddress.count('0') == hexAddress.size() || hexAddress == mappedAny;
}

std::set<QByteArray> ownSocketInodes() {
    std::set<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        char target[64];
        const ssize_t size =
            readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        // readlink adds no terminator, so the returned length bounds the text; a failed call gives
        // an empty link, which is skipped.
        const QByteArray link(target, size > 0 ? size : 0);
        if (link.startsWith("socket:[") && link.endsWith(']'))
            inodes.insert(link.mid(8, link.size() - 9));
    }
    return inodes;
}

} // namespace

// The starting values are read before the kernel's peak is reset, and the peaks begin equal to
// them, so growth starts at zero. The thread starts in the body, once every member it uses is
// initialized.
ProcessWatch::ProcessWatch(qint64 emergencyGrowthBytes)
    : m_startResident(residentBytes()), m_startDescriptors(descriptorCount()),
      m_emergencyGrowth(emergencyGrowthBytes), m_peakFromKernel(resetPeakResident()),
      m_peakResident(m_startResident), m_peakDescriptors(m_startDescriptors) {
    m_thread = std::thread(&ProcessWatch::run, this);
}

ProcessWatch::~ProcessWatch() {
    // The loop checks the flag once a round, so the join can wait for a sleep and a sample to
    // finish.
    m_stop = true;
    m_thread.join();
}

qint64 ProcessWatch::residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages: 25600 pages of 4096 bytes are 100 MiB.
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

int ProcessWatch::descriptorCount() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

std::set<std::pair<QString, quint16>> ProcessWatch::currentWildcardSockets() {
    std::set<std::pair<QString, quint16>> found;
    const std::set<QByteArray> own = ownSocketInodes();
    for (const char *table : {"tcp", "tcp6", "udp", "udp6"}) {
        QFile file(QStringLiteral("/proc/self/net/") + QLatin1String(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            // The table covers the whole network namespace, so rows are matched by inode, the
            // tenth field, to this process's own sockets.
            if (fields.size() < 10 || !own.count(fields[9]))
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            // The port is in hex: "00000000:1F90" is port 8080 on every IPv4 address.
            const quint16 port = static_cast<quint16>(local.value(1).toUInt(nullptr, 16));
            if (port != 0 && isWildcard(local.value(0)))
                found.insert({QString::fromLatin1(table).left(3), port});
        }
    }
    return found;
}

qint64 ProcessWatch::peakGrowthBytes() const {
    qint64 peak = m_peakResident;
    // The kernel's mark also catches spikes between two samples. If it cannot be read, the -1
    // becomes negative and the sampled peak wins.
    if (m_peakFromKernel)
        peak = std::max(peak, statusKiB("VmHWM") * 1024);
    return peak - m_startResident;
}

bool ProcessWatch::exceeded(qint64 growthBytes, int descriptors) const {
    // Uses sampled peaks only, and growth equal to a limit does not count as exceeding it.
    return m_peakResident - m_startResident > growthBytes || peakDescriptorGrowth() > descriptors;
}

std::set<std::pair<QString, quint16>> ProcessWatch::wildcardSockets() const {
    const std::lock_guard lock(m_mutex);
    return m_wildcard;
}

void ProcessWatch::run() {
    using namespace std::chrono_literals;
    for (int round = 0; !m_stop; ++round) {
        const qint64 resident = residentBytes();
        if (resident > m_peakResident)
            m_peakResident = resident;
        if (resident - m_startResident > m_emergencyGrowth) {
            std::fprintf(stderr, "memory ran away: %lld MiB above the start; ending the test\n",
                         static_cast<long long>((resident - m_startResident) >> 20));
            // _exit flushes no stdio buffers and runs no destructors, so the message is pushed out
            // first.
            std::fflush(stderr);
            _exit(3);
        }
        if (round % 5 == 0) {
            const int descriptors = descriptorCount();
            if (descriptors > m_peakDescriptors)
                m_peakDescriptors = descriptors;
            // Gathered before locking, so readers wait only for the insert. Entries are never
            // removed: a socket closed since stays listed.
            const auto wildcard = currentWildcardSockets();
            const std::lock_guard lock(m_mutex);
            m_wildcard.insert(wildcard.begin(), wildcard.end());
        }
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace zentavi::testing
