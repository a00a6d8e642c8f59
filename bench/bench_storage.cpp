// Loading a large session and searching a large database, each beside a baseline measured in
// the same run: the same rows fetched by hand-written statements through the SQLite C API into
// plain structs (for a load, the messages, their reactions and their attachments; for a search,
// the matching messages).
//
// Targets: loading within 3x its baseline, searching within 2x. The program exits with 1 when a
// target is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "common/Id.h"
#include "storage/DatabaseManager.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// loadRepository reports an error unless the fetch returns exactly this many messages, so the
// check follows any change here.
constexpr int kSessionMessages = 5000;
constexpr int kSearchSessions = 100;
// Only one of these sessions is searched; the others fill the messages table and the full-text
// index around it, so each search filters a large index down to one session.
constexpr int kMessagesPerSearchSession = 1000; // 100,000 messages in all

// ---------------------------------------------------------------------------------------------
// Data sets

// A vocabulary of 3,000 made-up words used with Zipf frequencies, as words are in real text;
// the two searched words sit at ranks 100 and 150.
const QStringList &vocabulary()
{
    // Built once, on the first call; sentence() draws indexes into this list, so it must keep
    // exactly 3,000 entries.
    static const QStringList words = [] {
        static const char *const syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "so", "vi", "de", "pa",
            "qu", "zo", "be", "fi", "gu", "ha", "jo", "ly", "wen", "tor"};
        QStringList list;
        // Each word spells the base-20 digits of i + 1, lowest first, one syllable per digit: i =
        // 20 gives n = 21, 21 % 20 = 1 is "lo", then 1 is "lo" again, so "lolo". Since n starts at
        // 1, no word is empty.
        for (int i = 0; list.size() < 3000; ++i) {
            QString word;
            for (int n = i + 1; n > 0; n /= 20)
                word += QLatin1String(syllables[n % 20]);
            list.append(word);
        }
        // Index 99 is drawn with weight 1/100 and index 149 with weight 1/150 in sentence(), so
        // the searched words are common but far from the most frequent.
        list[99] = QStringLiteral("design");
        list[149] = QStringLiteral("review");
        return list;
    }();
    return words;
}

QString sentence(std::mt19937 &rng, int words)
{
    // Weight 1/rank for ranks 1 to 3,000: the first word is drawn 100 times as often as "design"
    // at rank 100. Static, so it is built once and shared by every call.
    static std::discrete_distribution<int> zipf = [] {
        std::vector<double> weights;
        for (int rank = 1; rank <= 3000; ++rank)
            weights.push_back(1.0 / rank);
        return std::discrete_distribution<int>(weights.begin(), weights.end());
    }();
    std::uniform_int_distribution<int> number(0, 99999);
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += QLatin1Char(' ');
        // A share of rare tokens keeps the index's vocabulary realistic.
        if (i % 7 == 3)
            text += QStringLiteral("w%1").arg(number(rng));
        else
            text += vocabulary().at(zipf(rng));
    }
    return text;
}

QString japaneseSentence(std::mt19937 &rng)
{
    static const QStringList parts {QStringLiteral("今日は"), QStringLiteral("良い天気です"),
        QStringLiteral("設計を見直しましょう"), QStringLiteral("会議は明日です"),
        QStringLiteral("バグを修正しました")};
    std::uniform_int_distribution<int> pick(0, int(parts.size()) - 1);
    // Two independent picks, which may repeat a part; "天気" only enters through "良い天気です", which is
    // what the Japanese search looks for.
    return parts.at(pick(rng)) + parts.at(pick(rng)) + QStringLiteral("。");
}

// Members are destroyed in reverse order, so the manager closes its database before the temporary
// folder holding the file is removed.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> manager;
    QString loadSession;
    QString searchSession;
};

// Inserts a bare session row with only an id and a title, so messages can name it as their
// session.
void addSession(SQLiteDatabase &db, const QString &id)
{
    db.execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, ?)"),
        {SQLiteValue::text(id), SQLiteValue::text(QStringLiteral("bench"))});
}

QStringList addAgents(DatabaseManager &manager, int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        Agent agent;
        agent.id = newId();
        agent.name = QStringLiteral("Agent %1").arg(i);
        agent.connector = QStringLiteral("claude");
        // The number fills in after a fixed "0", so the seconds field has two digits only while
        // count stays below 10; fill asks for 4.
        agent.createdAt = QStringLiteral("2026-01-01T00:00:0%1Z").arg(i);
        manager.agents().insert(agent);
        ids.append(agent.id);
    }
    return ids;
}

// second / 2 maps seconds 6 and 7 to the same timestamp, so every pair of messages ties on
// created_at and the queries' rowid tie-break decides their order.
QString timeAt(int second)
{
    // Two messages per second, so equal times are common as they are in real sessions.
    return QDateTime::fromSecsSinceEpoch(1767225600 + second / 2, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QLatin1Char('Z');
}

// Fills `sessionId` with `count` messages; every other one an agent reply with metadata, a
// reaction or three on half of them and an attachment on one in ten.
void fillSession(DatabaseManager &manager, const QString &sessionId, const QStringList &agents, int count,
    std::mt19937 &rng, bool withChildren)
{
    std::uniform_int_distribution<int> length(8, 60);
    for (int i = 0; i < count; ++i) {
        Message message;
        message.id = newId();
        message.sessionId = sessionId;
        // Odd indexes are agent replies; with 4 agents, i % 4 is 1 or 3 for odd i, so only the
        // second and fourth agents ever reply.
        const bool fromAgent = i % 2 == 1;
        message.role = fromAgent ? MessageRole::Agent : MessageRole::User;
        if (fromAgent) {
            message.agentId = agents.at(i % agents.size());
            message.metadata.tokenEstimate = 40 + i % 300;
            // Only i ending in 1 qualifies (1, 11, 21, ...), all odd, so execution times go on one
            // agent reply in five.
            if (i % 10 == 1)
                message.metadata.executionTimeMs = 1200 + i;
        }
        // Indexes 0, 25, 50, ... get a Japanese sentence, the rest 8 to 60 words drawn from the
        // vocabulary.
        message.content = i % 25 == 0 ? japaneseSentence(rng) : sentence(rng, length(rng));
        message.createdAt = timeAt(i);
        manager.messages().insert(message);
        // Without children only messages are written; fill asks for children on the load session
        // and on one search session in ten.
        if (!withChildren)
            continue;
        // Even indexes get a thumbs-up from the first agent, and multiples of 4 two more, one with
        // no agent: per four messages 3 + 1 reactions, so 5,000 for the 5,000-message session.
        if (i % 2 == 0) {
            manager.reactions().upsert(
                {newId(), message.id, agents.at(0), QStringLiteral("\U0001F44D"), timeAt(i + 1)});
            if (i % 4 == 0) {
                manager.reactions().upsert(
                    {newId(), message.id, agents.at(1), QStringLiteral("\U0001F525"), timeAt(i + 2)});
                manager.reactions().upsert(
                    {newId(), message.id, std::nullopt, QStringLiteral("\u2764\uFE0F"), timeAt(i + 2)});
            }
        }
        // Indexes 0, 10, 20, ... get one attachment: 500 in the load session.
        if (i % 10 == 0) {
            MessageAttachment attachment;
            attachment.id = newId();
            attachment.messageId = message.id;
            attachment.fileName = QStringLiteral("diagram-%1.png").arg(i);
            attachment.filePath = QStringLiteral("/home/user/.local/share/ColloquinAI/attachments/")
                + attachment.id + QStringLiteral(".png");
            attachment.mimeType = QStringLiteral("image/png");
            attachment.fileSize = 100000 + i;
            attachment.createdAt = message.createdAt;
            manager.attachments().insert(attachment);
        }
    }
}

// All inserts share one transaction; ANALYZE afterwards gives the query planner statistics on the
// full tables before anything is timed.
void fill(Fixture &f)
{
    if (!f.dir.isValid())
        throw std::runtime_error("no temporary folder");
    f.manager = DatabaseManager::openOnDisk(f.dir.filePath(QStringLiteral("bench.db")));
    DatabaseManager &manager = *f.manager;
    // A fixed seed makes every run build the same text.
    std::mt19937 rng(20260101);
    manager.db().transaction([&] {
        const QStringList agents = addAgents(manager, 4);
        f.loadSession = newId();
        addSession(manager.db(), f.loadSession);
        fillSession(manager, f.loadSession, agents, kSessionMessages, rng, true);
        for (int s = 0; s < kSearchSessions; ++s) {
            const QString id = newId();
            addSession(manager.db(), id);
            fillSession(manager, id, agents, kMessagesPerSearchSession, rng, s % 10 == 0);
            // Session 50 is the one searched; since 50 % 10 == 0 it also has reactions and
            // attachments.
            if (s == kSearchSessions / 2)
                f.searchSession = id;
        }
    });
    manager.db().execute(QStringLiteral("ANALYZE"));
}

// Built once; the database file goes with the temporary folder when the program ends.
Fixture &fixture()
{
    static Fixture instance;
    // The comma expression runs fill once, on the first call, and the static bool keeps it from
    // running again.
    static const bool filled = (fill(instance), true);
    Q_UNUSED(filled);
    return instance;
}

// ---------------------------------------------------------------------------------------------
// Baseline: plain statements through the C API into plain structs, no wrapper.

struct RawMessage
{
    QString id, sessionId, role, content, metadata, createdAt;
    std::optional<QString> agentId;
};
struct RawReaction
{
    QString id, messageId, emoji, createdAt;
    std::optional<QString> agentId;
};
struct RawAttachment
{
    QString id, messageId, fileName, filePath, mimeType, createdAt;
    qint64 fileSize = 0;
};

class RawConnection
{
public:
    explicit RawConnection(const QString &path)
    {
        // A second, read-only connection to the same file, so the baseline shares no prepared
        // statements or caches with the manager's connection.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
    }
    ~RawConnection() { sqlite3_close(m_db); }

    // Prepares, binds the texts, and hands each row to `read`; the statement is prepared on
    // every call, as the repository does.
    template<typename Read> void run(const char *sql, const QList<QByteArray> &texts, Read read)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        for (int i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, texts.at(i).constData(), int(texts.at(i).size()), SQLITE_STATIC);
        // Rows are read until sqlite3_step returns anything other than SQLITE_ROW, whether the end
        // or an error.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            read(stmt);
        sqlite3_finalize(stmt);
    }

private:
    sqlite3 *m_db = nullptr;
};

QString column(sqlite3_stmt *stmt, int index)
{
    // The text is fetched before its byte count, the order SQLite needs for the count to describe
    // that text; a NULL value gives a null pointer and 0 bytes.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, index));
}

std::optional<QString> optionalColumn(sqlite3_stmt *stmt, int index)
{
    // Any value that is not text, a NULL included, becomes an empty optional.
    if (sqlite3_column_type(stmt, index) != SQLITE_TEXT)
        return std::nullopt;
    return column(stmt, index);
}

void readMessage(sqlite3_stmt *stmt, QList<RawMessage> &out)
{
    // The struct keeps agentId last, so select column 3 (agent_id) is passed after the texts of
    // columns 0, 1, 2, 4, 5 and 6.
    out.append({column(stmt, 0), column(stmt, 1), column(stmt, 2), column(stmt, 4), column(stmt, 5),
        column(stmt, 6), optionalColumn(stmt, 3)});
}

constexpr char kMessageColumns[]
    = "m.id, m.session_id, m.role, m.agent_id, m.content, m.metadata, m.created_at";

std::string sessionMessagesSql()
{
    // rowid breaks the ties that timeAt makes common in created_at.
    return std::string("SELECT ") + kMessageColumns
        + " FROM messages m WHERE m.session_id = ? ORDER BY m.created_at, m.rowid";
}

void baselineLoad(RawConnection &raw, const QByteArray &session, QList<RawMessage> &messages,
    QList<RawReaction> &reactions, QList<RawAttachment> &attachments)
{
    // Static, so the text is built once and not inside the timed loop.
    static const std::string messagesSql = sessionMessagesSql();
    raw.run(messagesSql.c_str(), {session}, [&](sqlite3_stmt *stmt) { readMessage(stmt, messages); });
    // Reactions carry no session id, so they are found through their message's session.
    raw.run("SELECT r.id, r.message_id, r.agent_id, r.emoji, r.created_at FROM reactions r "
            "JOIN messages m ON m.id = r.message_id WHERE m.session_id = ? ORDER BY r.created_at, r.rowid",
        {session}, [&](sqlite3_stmt *stmt) {
            reactions.append({column(stmt, 0), column(stmt, 1), column(stmt, 3), column(stmt, 4),
                optionalColumn(stmt, 2)});
        });
    raw.run("SELECT a.id, a.message_id, a.file_name, a.file_path, a.mime_type, a.file_size, a.created_at "
            "FROM message_attachments a JOIN messages m ON m.id = a.message_id WHERE m.session_id = ? "
            "ORDER BY a.created_at, a.rowid",
        {session}, [&](sqlite3_stmt *stmt) {
            // fileSize is the struct's last member but select column 5, hence the order.
            attachments.append({column(stmt, 0), column(stmt, 1), column(stmt, 2), column(stmt, 3),
                column(stmt, 4), column(stmt, 6), sqlite3_column_int64(stmt, 5)});
        });
}

// ---------------------------------------------------------------------------------------------
// Benchmarks

void loadRepository(benchmark::State &state)
{
    Fixture &f = fixture();
    size_t count = 0;
    for (auto _ : state) {
        const QList<Message> messages = f.manager->messages().fetchMessages(f.loadSession);
        count = size_t(messages.size());
        benchmark::DoNotOptimize(messages.constData());
    }
    // Checked after the loop, on the count from its last iteration.
    if (count != size_t(kSessionMessages))
        state.SkipWithError("wrong message count");
}

void loadBaseline(benchmark::State &state)
{
    Fixture &f = fixture();
    // The connection is opened once, outside the loop, so opening is not part of the time.
    RawConnection raw(f.manager->db().path());
    const QByteArray session = f.loadSession.toUtf8();
    for (auto _ : state) {
        QList<RawMessage> messages;
        QList<RawReaction> reactions;
        QList<RawAttachment> attachments;
        baselineLoad(raw, session, messages, reactions, attachments);
        benchmark::DoNotOptimize(messages.constData());
        benchmark::DoNotOptimize(reactions.constData());
        benchmark::DoNotOptimize(attachments.constData());
    }
}

// The word search: one word, as a prefix. The Japanese search: a substring.
const QString kWordQuery = QStringLiteral("design");
// In full-text match syntax a quoted token followed by * matches every token starting with it.
const char kWordMatch[] = "\"design\"*";
const QString kJapaneseQuery = QStringLiteral("天気");
// The % on both sides lets the text sit anywhere in the content.
const char kJapanesePattern[] = "%天気%";

void searchRepository(benchmark::State &state, const QString &query)
{
    Fixture &f = fixture();
    size_t hits = 0;
    for (auto _ : state) {
        const QList<Message> messages = f.manager->messages().search(f.searchSession, query);
        hits = size_t(messages.size());
        benchmark::DoNotOptimize(messages.constData());
    }
    // Reported beside the baseline's own hit count, so both sides can be checked for returning the
    // same rows.
    state.counters["hits"] = double(hits);
}

// The repository's search statement run by hand with the given texts bound.
void searchBaseline(benchmark::State &state, const std::string &sql, const QList<QByteArray> &parameters)
{
    Fixture &f = fixture();
    RawConnection raw(f.manager->db().path());
    size_t hits = 0;
    for (auto _ : state) {
        QList<RawMessage> messages;
        raw.run(sql.c_str(), parameters, [&](sqlite3_stmt *stmt) { readMessage(stmt, messages); });
        hits = size_t(messages.size());
        benchmark::DoNotOptimize(messages.constData());
    }
    state.counters["hits"] = double(hits);
}

void searchWordsBaseline(benchmark::State &state)
{
    // The full-text table shares rowids with messages; the session is filtered on its session_id
    // column.
    const std::string sql = std::string("SELECT ") + kMessageColumns
        + " FROM messages m JOIN messages_fts fts ON m.rowid = fts.rowid "
          "WHERE fts.messages_fts MATCH ? AND fts.session_id = ? ORDER BY m.created_at, m.rowid";
    searchBaseline(state, sql, {QByteArray(kWordMatch), fixture().searchSession.toUtf8()});
}

void searchJapaneseBaseline(benchmark::State &state)
{
    const std::string sql = std::string("SELECT ") + kMessageColumns
        + " FROM messages m WHERE m.session_id = ? AND m.content LIKE ? ESCAPE '\\' ORDER BY m.created_at, "
          "m.rowid";
    searchBaseline(state, sql, {fixture().searchSession.toUtf8(), QByteArray(kJapanesePattern)});
}

} // namespace

// RatioReporter finds runs by these names, so each must match an entry in main's table.
BENCHMARK(loadBaseline)
    ->Name("load/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(loadRepository)
    ->Name("load/repository")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(searchWordsBaseline)
    ->Name("search_words/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(searchRepository, words, kWordQuery)
    ->Name("search_words/repository")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(searchJapaneseBaseline)
    ->Name("search_japanese/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(searchRepository, japanese, kJapaneseQuery)
    ->Name("search_japanese/repository")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (!BenchMain::initialize(argc, argv))
        return 1;
    // Called here so the build of the data sets is not charged to the first benchmark to run.
    fixture(); // build the data sets before any timing starts
    // Each row names the run being measured, its baseline, and the largest allowed ratio of their
    // times.
    RatioReporter reporter({
        {"load a session of 5,000 messages", "load/repository", "load/baseline", 3.0},
        {"search 100,000 messages (words)", "search_words/repository", "search_words/baseline", 2.0},
        {"search 100,000 messages (Japanese)", "search_japanese/repository", "search_japanese/baseline", 2.0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // printRatios' result alone sets the exit code: 0 when every ratio is within its target,
    // otherwise 1.
    return reporter.printRatios() ? 0 : 1;
}
