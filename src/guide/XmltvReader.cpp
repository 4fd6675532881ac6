/*
 * Turns chunks of XMLTV into lists of programmes per row, then into sorted output without
 * overlaps. feed() hands bytes to expat, whose callbacks run on one State: start tags choose what
 * to gather, text piles up in a buffer, end tags clean and store it. Channels claim rows through
 * the matcher, and a programme is copied to each row its channel holds at that moment. The
 * collection is shared between guides and records which one owns a row, so the order in which
 * guides are read decides who gets it. Settling comes last, because it sorts, cuts and fills in
 * missing stops.
 */
#include "XmltvReader.h"

#include "XmltvTime.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace zentavi::guide {

namespace {

// Pieces of this size fit expat's int length and let feed() test the token cap between them.
constexpr std::size_t kFeedBytes = 64 * 1024;

// Which text is being gathered; with Nothing, onText() discards what it gets.
enum class In { Nothing, DisplayName, Title, Desc };

// True once a line with text on it has ended. Leading breaks do not count: "\n Film" is still
// open, "\n Film\n" is whole. onText() uses it to stop gathering a description early.
bool hasWholeLine(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    return begin != std::string_view::npos && text.find('\n', begin) != std::string_view::npos;
}

// The first line with text on it; all of it when no line break follows.
std::string_view firstLine(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    text.remove_prefix(begin);
    return text.substr(0, text.find('\n'));
}

} // namespace

const char *describe(ReadOutcome outcome) {
    switch (outcome) {
    case ReadOutcome::Reading:
        return "still reading";
    case ReadOutcome::Finished:
        return "read";
    case ReadOutcome::Malformed:
        return "not well-formed XML";
    // The length in this message is the default of maxFedWithoutCallback written out, so the two
    // have to change together.
    case ReadOutcome::TokenTooLong:
        return "a token longer than 1 MiB";
    case ReadOutcome::TooDeep:
        return "elements nested too deep";
    case ReadOutcome::KeptFull:
        return "more programmes than are kept";
    }
    return "";
}

GuideCollection::GuideCollection(std::size_t rowCount, std::size_t maxKeptBytes)
    : m_rows(rowCount), m_owner(rowCount, -1), m_maxKeptBytes(maxKeptBytes) {}

// Title and description lie back to back in m_text, so one offset, taken before the appends, and
// two lengths find both. The lengths fit 16 bits because the reader has already cut each text to
// 200 bytes. `row` must be below rowCount().
void GuideCollection::add(std::uint32_t row, std::int64_t start, std::int64_t stop,
                          std::string_view title, std::string_view desc) {
    m_rows[row].push_back({start, stop, static_cast<std::uint32_t>(m_text.size()),
                           static_cast<std::uint16_t>(title.size()),
                           static_cast<std::uint16_t>(desc.size())});
    m_text.append(title);
    m_text.append(desc);
    ++m_records;
}

// Called when a row moves to a channel linked by id, so that the programmes of two channels do not
// mix in one list.
void GuideCollection::drop(std::uint32_t row) {
    // Its text stays in the buffer: still counted, so dropping cannot grow memory past the cap.
    m_rows[row] = {};
}

void GuideCollection::settle(std::int64_t from, std::int64_t to) {
    for (std::vector<Kept> &list : m_rows) {
        if (list.empty())
            continue;
        // Stable, so when two programmes with stops share a start, the one read first stays in
        // front and wins the overlap test below.
        std::stable_sort(list.begin(), list.end(),
                         [](const Kept &a, const Kept &b) { return a.start < b.start; });
        // A programme without a stop ends where the next one starts.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].stop == 0)
                list[i].stop = i + 1 < list.size() ? list[i + 1].start : 0;
        // Compacts in place: `kept` never passes the element being read, so nothing unread is
        // overwritten. With [100,200), [150,250) and [200,300), the second is dropped because 150
        // is before 200, and the third stays because touching is not overlapping.
        std::size_t kept = 0;
        std::int64_t previousStop = INT64_MIN;
        for (const Kept &programme : list) {
            // A last programme without a stop still has stop 0 here and falls to the first test.
            // Only kept programmes move previousStop, so a rejected one cannot push out its
            // neighbours.
            if (programme.stop <= programme.start ||
                programme.stop - programme.start > kMaxProgrammeSeconds || programme.stop <= from ||
                programme.start >= to || programme.start < previousStop ||
                programme.titleLength == 0 || kept == kMaxProgrammesPerRow)
                continue;
            previousStop = programme.stop;
            list[kept++] = programme;
        }
        list.resize(kept);
        list.shrink_to_fit();
    }
}

// Copies the texts out and leaves the settled rows in place, whereas finishTable() empties them as
// it goes.
std::vector<RowProgrammes> GuideCollection::finish(std::int64_t from, std::int64_t to) {
    settle(from, to);
    std::vector<RowProgrammes> out;
    for (std::uint32_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].empty())
            continue;
        RowProgrammes entry{row, {}};
        for (const Kept &k : m_rows[row])
            entry.programmes.push_back({k.start, k.stop, m_text.substr(k.text, k.titleLength),
                                        m_text.substr(k.text + k.titleLength, k.descLength)});
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<std::uint8_t> GuideCollection::finishTable(std::int64_t from, std::int64_t to) {
    settle(from, to);
    std::vector<RowProgrammes> rows;
    // Row by row, so only one row is ever copied out of the buffer.
    std::vector<std::uint8_t> table = encodeGuideTable({});
    // Adds up the final size first, 6 bytes for a row and 20 plus its texts for a programme, so
    // the table can be reserved once. The sum sets capacity alone; the content does not depend on
    // it.
    std::size_t bytes = table.size();
    std::uint32_t count = 0;
    for (const auto &list : m_rows) {
        if (list.empty())
            continue;
        ++count;
        bytes += 6;
        for (const Kept &k : list)
            bytes += 20 + k.titleLength + k.descLength;
    }
    table.reserve(bytes);
    for (std::uint32_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].empty())
            continue;
        rows.assign(1, RowProgrammes{row, {}});
        for (const Kept &k : m_rows[row])
            rows[0].programmes.push_back({k.start, k.stop, m_text.substr(k.text, k.titleLength),
                                          m_text.substr(k.text + k.titleLength, k.descLength)});
        const std::vector<std::uint8_t> piece = encodeGuideTable(rows);
        table.insert(table.end(), piece.begin() + 8, piece.end()); // without its header
        // Frees this row's records as soon as they are encoded, so records and table are not both
        // held in full. A second call would therefore find no rows.
        m_rows[row] = {};
    }
    // The header came from an empty table, so its row count is filled in now, lowest byte first:
    // 300 rows give 44, 1, 0, 0 in bytes 4 to 7.
    for (int i = 0; i < 4; ++i)
        table[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    return table;
}

// Everything the expat callbacks share. The matcher and the collection are held by reference and
// must outlive the reader.
struct XmltvReader::State {
    const GuideMatcher &matcher;
    GuideCollection &collection;
    int guide;
    std::int64_t from;
    std::int64_t to;
    GuideCaps caps;
    XML_Parser parser = nullptr;
    ReadOutcome outcome = ReadOutcome::Reading;
    // Bytes handed to expat since its last callback; each callback sets it back to 0 and feed()
    // compares it with the cap.
    std::size_t fedSinceCallback = 0;
    std::size_t depth = 0;
    std::size_t kept = 0;

    // Guide channels by id: their number; rows say which channel has them.
    std::unordered_map<std::string, std::uint32_t> channels;
    // Indexed by channel number and grown together with `channels`. It mirrors rowChannel, so
    // claim() has to change both.
    std::vector<std::vector<std::uint32_t>> channelRows;
    std::vector<std::uint32_t> rowChannel; // per row, the channel + 1 of this guide, or 0
    // Whether the row's link came from an id, which a later match by name or id cannot displace.
    std::vector<bool> rowById;

    // The element being read.
    In in = In::Nothing;
    bool inChannel = false;
    bool inProgramme = false;
    std::string channelId;
    std::string idBuffer;
    std::vector<std::string> displayNames;
    std::string text;
    // Set when enough text is gathered; the rest of the element is then ignored.
    bool textDone = false;
    std::int64_t start = 0;
    std::int64_t stop = 0;
    std::uint32_t programmeChannel = 0; // + 1
    std::string title;
    std::string desc;
    bool haveTitle = false;
    bool haveDesc = false;

    State(const GuideMatcher &m, GuideCollection &c, int g, std::int64_t f, std::int64_t t,
          GuideCaps k)
        : matcher(m), collection(c), guide(g), from(f), to(t), caps(k), rowChannel(c.rowCount(), 0),
          rowById(c.rowCount(), false) {}

    // The first reason wins. It is set before the parser stops, because XML_Parse then returns an
    // error that feed() would otherwise report as Malformed.
    void halt(ReadOutcome why) {
        if (outcome == ReadOutcome::Reading)
            outcome = why;
        XML_StopParser(parser, XML_FALSE);
    }

    // A row goes to the first channel of this guide that names it, or to one linked by id.
    void claim(std::uint32_t channel, const std::vector<std::uint32_t> *rows, bool byId) {
        if (!rows)
            return;
        for (std::uint32_t row : *rows) {
            // A row owned by an earlier guide is left alone, even if this one matches it better.
            const int owner = collection.m_owner[row];
            if (owner >= 0 && owner != guide)
                continue;
            // Within one guide a link can change just once, from a name match to an id match.
            if (rowChannel[row] != 0 && (rowById[row] || !byId))
                continue;
            // The old channel must lose the row too, or its later programmes would still be added
            // to it.
            if (rowChannel[row] != 0) {
                auto &previous = channelRows[rowChannel[row] - 1];
                previous.erase(std::remove(previous.begin(), previous.end(), row), previous.end());
                collection.drop(row);
            }
            rowChannel[row] = channel + 1;
            rowById[row] = byId;
            collection.m_owner[row] = guide;
            channelRows[channel].push_back(row);
        }
    }

    // The channel of this id, matched now if it was not declared (some guides declare none).
    std::uint32_t channelFor(const std::string &id, const std::vector<std::string> *names) {
        const auto found = channels.find(id);
        // A programme's channel that is already known needs no new matching. A declaration goes on
        // even for a known id, since its display names may find more rows.
        if (found != channels.end() && !names)
            return found->second + 1;
        // At the cap new ids get 0, meaning no channel, while known ones keep working.
        if (found == channels.end() && channels.size() >= caps.maxChannels)
            return 0;
        std::uint32_t channel = 0;
        if (found == channels.end()) {
            channel = static_cast<std::uint32_t>(channelRows.size());
            channels.emplace(id, channel);
            channelRows.emplace_back();
        } else {
            channel = found->second;
        }
        // Strongest link first: the id, then the declared names in order, then the id read as a
        // name. A row taken by an earlier step is not taken again by a later one.
        claim(channel, matcher.rowsForId(id), true);
        if (names)
            for (const std::string &name : *names)
                claim(channel, matcher.rowsForName(name), false);
        claim(channel, matcher.rowsForName(id), false);
        return channel + 1;
    }

    void onStart(const XML_Char *name, const XML_Char **attributes) {
        fedSinceCallback = 0;
        if (++depth > caps.maxDepth)
            return halt(ReadOutcome::TooDeep);
        const std::string_view element(name);
        const auto attribute = [&](std::string_view key) -> std::string_view {
            for (const XML_Char **a = attributes; a[0] && a[1]; a += 2)
                if (key == a[0])
                    return a[1];
            return {};
        };
        if (depth == 2 && element == "channel") {
            inChannel = true;
            channelId = std::string(attribute("id").substr(0, 1024));
            displayNames.clear();
        } else if (depth == 2 && element == "programme") {
            inProgramme = true;
            // Cleared before the early returns below, so a refused programme gathers no text and
            // keepProgramme() skips it.
            programmeChannel = 0;
            haveTitle = haveDesc = false;
            title.clear();
            desc.clear();
            // One buffer for every programme's id: no allocation per programme.
            idBuffer.assign(attribute("channel").substr(0, 1024));
            const std::string &id = idBuffer;
            const auto begins = parseXmltvTime(attribute("start"));
            const std::string_view stopText = attribute("stop");
            const auto ends =
                stopText.empty() ? std::optional<std::int64_t>(0) : parseXmltvTime(stopText);
            if (!begins || !ends || id.empty())
                return;
            start = *begins;
            stop = *ends;
            // Without a stop it may still run into the window; it is cut at the next start.
            const std::int64_t latestStop = stop != 0 ? stop : start + kMaxProgrammeSeconds;
            // The window is half open: a programme that stops exactly at `from` or starts exactly
            // at `to` is out.
            if (latestStop <= from || start >= to)
                return;
            programmeChannel = channelFor(id, nullptr);
        } else if (depth == 3 && inChannel && element == "display-name" &&
                   displayNames.size() < 16) {
            beginText(In::DisplayName);
        } else if (depth == 3 && inProgramme && programmeChannel != 0) {
            // The first title and the first description count; repeats, such as other languages,
            // are passed over.
            if (element == "title" && !haveTitle)
                beginText(In::Title);
            else if (element == "desc" && !haveDesc)
                beginText(In::Desc);
        }
    }

    void beginText(In what) {
        in = what;
        text.clear();
        textDone = false;
    }

    void onEnd(const XML_Char *) {
        fedSinceCallback = 0;
        // Gathering ends at depth 3, so text inside elements nested in a title or description is
        // gathered along with it.
        if (depth == 3 && in != In::Nothing) {
            switch (in) {
            case In::DisplayName:
                displayNames.push_back(cleanGuideText(text, 256));
                break;
            case In::Title:
                title = cleanGuideText(text, kMaxTitleBytes);
                haveTitle = true;
                break;
            case In::Desc:
                desc = cleanGuideText(firstLine(text), kMaxDescBytes);
                haveDesc = true;
                break;
            case In::Nothing:
                break;
            }
            in = In::Nothing;
        } else if (depth == 2 && inChannel) {
            inChannel = false;
            if (!channelId.empty())
                channelFor(channelId, &displayNames);
        } else if (depth == 2 && inProgramme) {
            inProgramme = false;
            keepProgramme();
        }
        if (depth > 0)
            --depth;
    }

    // Runs at the programme's end tag, once its texts are complete. The text is stored again for
    // each row of the channel.
    void keepProgramme() {
        if (programmeChannel == 0 || title.empty())
            return;
        for (std::uint32_t row : channelRows[programmeChannel - 1]) {
            // Twice what settle() keeps, 800 against 400, which leaves room for entries it will
            // drop.
            if (collection.m_rows[row].size() >= 2 * kMaxProgrammesPerRow)
                continue; // a guide that repeats itself
            collection.add(row, start, stop, title, desc);
            ++kept;
        }
        // Tested after all rows of the programme are added, so the total may pass the cap by that
        // much.
        if (collection.full())
            halt(ReadOutcome::KeptFull);
    }

    void onText(const XML_Char *data, int length) {
        fedSinceCallback = 0;
        if (in == In::Nothing || textDone)
            return;
        // expat may deliver one text in several calls, so the room left shrinks from call to call.
        // It cannot go below zero, as textDone is set once the cap is reached.
        const std::size_t room = caps.maxGatheredText - text.size();
        const std::size_t taken = std::min<std::size_t>(room, static_cast<std::size_t>(length));
        text.append(data, taken);
        // A description needs its first line only; anything gathers no more than the cap.
        if (text.size() >= caps.maxGatheredText || (in == In::Desc && hasWholeLine(text)))
            textDone = true;
    }
};

XmltvReader::XmltvReader(const GuideMatcher &matcher, GuideCollection &collection, int guide,
                         std::int64_t from, std::int64_t to, GuideCaps caps)
    : m_state(std::make_unique<State>(matcher, collection, guide, from, to, caps)) {
    State &s = *m_state;
    // Without a parser the outcome leaves Reading at once, which keeps feed() and finish() from
    // using the null pointer.
    s.parser = XML_ParserCreate(nullptr);
    if (!s.parser) {
        s.outcome = ReadOutcome::Malformed;
        return;
    }
    // The callbacks get this address back; it stays valid because the State lives on the heap for
    // as long as the reader.
    XML_SetUserData(s.parser, &s);
    // No external entity is ever read: no handler, no parameter entities.
    XML_SetParamEntityParsing(s.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(
        s.parser,
        [](void *user, const XML_Char *name, const XML_Char **attributes) {
            static_cast<State *>(user)->onStart(name, attributes);
        },
        [](void *user, const XML_Char *name) { static_cast<State *>(user)->onEnd(name); });
    XML_SetCharacterDataHandler(s.parser, [](void *user, const XML_Char *data, int length) {
        static_cast<State *>(user)->onText(data, length);
    });
    // Whatever else expat reports counts as progress too (comments, declarations).
    XML_SetDefaultHandlerExpand(s.parser, [](void *user, const XML_Char *, int) {
        static_cast<State *>(user)->fedSinceCallback = 0;
    });
}

XmltvReader::~XmltvReader() {
    if (m_state->parser)
        XML_ParserFree(m_state->parser);
}

bool XmltvReader::feed(std::string_view bytes) {
    State &s = *m_state;
    while (!bytes.empty() && s.outcome == ReadOutcome::Reading) {
        const std::string_view piece = bytes.substr(0, kFeedBytes);
        bytes.remove_prefix(piece.size());
        // Counted before parsing, so a callback during this piece clears it. With full pieces and
        // the default cap, 16 silent pieces make exactly 1 MiB and pass; the 17th ends the guide.
        s.fedSinceCallback += piece.size();
        if (XML_Parse(s.parser, piece.data(), static_cast<int>(piece.size()), XML_FALSE) ==
            XML_STATUS_ERROR) {
            // A cap hit inside a callback also surfaces as an error here, and its own reason is
            // kept.
            if (s.outcome == ReadOutcome::Reading)
                s.outcome = ReadOutcome::Malformed;
            break;
        }
        if (s.fedSinceCallback > s.caps.maxFedWithoutCallback)
            s.halt(ReadOutcome::TokenTooLong);
    }
    return s.outcome == ReadOutcome::Reading;
}

ReadOutcome XmltvReader::finish() {
    State &s = *m_state;
    if (s.outcome == ReadOutcome::Reading) {
        // The empty final call tells expat the input is over, so a document cut off with open
        // elements becomes Malformed.
        s.outcome = XML_Parse(s.parser, "", 0, XML_TRUE) == XML_STATUS_ERROR
                        ? ReadOutcome::Malformed
                        : ReadOutcome::Finished;
    }
    return s.outcome;
}

ReadOutcome XmltvReader::outcome() const {
    return m_state->outcome;
}

std::size_t XmltvReader::programmesKept() const {
    return m_state->kept;
}

std::string XmltvReader::error() const {
    const State &s = *m_state;
    // The parser is null if it could not be created; then there is no expat code or line to add.
    if (s.outcome == ReadOutcome::Malformed && s.parser) {
        const XML_Error code = XML_GetErrorCode(s.parser);
        return std::string(describe(s.outcome)) + ": " + XML_ErrorString(code) + " at line " +
               std::to_string(XML_GetCurrentLineNumber(s.parser));
    }
    return describe(s.outcome);
}

} // namespace zentavi::guide
