#pragma once
// The player's side of the guide: after the window is shown it has a confined guide reader fetch
// and read the guides (GuideReaderProtocol.h), checks the table it hands back, and keeps it for the
// banner and the channel popup. Preparing the request and checking the answer run on a pool
// thread, the reader in its own process at idle priority: the window's thread never waits.

#include "ConnectionSupervisor.h"
#include "GuideTable.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace zentavi {

struct GuideSetup {
    std::string guideFile;              // Database/guide
    std::string idsFile;                // Database/guide-ids
    std::vector<std::string> listFiles; // the three lists, whose channels are looked up
};

class GuideService : public QObject {
    Q_OBJECT

  public:
    // `startReader` asks the fork server for a reader on the given end of a channel.
    explicit GuideService(std::function<bool(int channel)> startReader, QObject *parent = nullptr);
    ~GuideService() override;

    // The first fetch, then each when due. Call once the window is shown.
    void start(GuideSetup setup);
    // What the guide has on now and next for a channel of that name (views valid until the
    // guide changes).
    guide::GuideTable::NowNext nowNext(std::string_view name, std::int64_t time) const;
    bool hasGuide() const { return m_table != nullptr; }

  signals:
    void guideChanged();

  private:
    struct Prepared;
    struct Table;
    void fetch();
    void send(std::shared_ptr<Prepared> prepared);
    void receive();
    void finishFetch(bool failed);
    void install(std::shared_ptr<Table> table);
    void scheduleNext();

    std::function<bool(int)> m_startReader;
    GuideSetup m_setup;
    QTimer *m_timer;
    QTimer *m_deadline;
    int m_channel = -1;
    QSocketNotifier *m_notifier = nullptr;
    // The reader's connections, decided as a decoder's are.
    std::unique_ptr<ConnectionSupervisor> m_supervisor;
    LineReach m_reach;
    bool m_heardFromReader = false;
    std::vector<std::uint8_t> m_answer;
    std::vector<std::string> m_pendingNames;
    bool m_busy = false;
    int m_failures = 0;
    std::shared_ptr<const Table> m_table;
};

} // namespace zentavi
