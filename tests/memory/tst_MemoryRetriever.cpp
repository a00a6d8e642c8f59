/*
 * Tests MemoryRetriever, which picks the memories to put into an agent's context. Keywords are
 * taken from the incoming text, and each stored memory is scored from keyword overlap, importance,
 * confidence and recency. Memories under kMinMemoryScore are dropped, and the best ones up to a
 * limit are returned and touched in the repository. findRelatedAgents scores other agents'
 * affinity memories in a similar way to suggest agents from outside the session. Every
 * time-dependent call gets the fixed instant kNow, so the expected values are exact.
 */
#include "memory/MemoryRetriever.h"
#include "storage/MemoryRepository.h"
#include "support/LogCapture.h"
#include "support/StorageFixture.h"
#include "support/TestTime.h"

#include <QTest>

#include <algorithm>

namespace {

// The clock passed to every time-dependent call, so ages and recency scores come out as fixed
// numbers.
const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc());

QString iso(const QDateTime &time)
{
    // ISO form with 'T' and 'Z'; SQLite's own form has a space instead of the 'T', which is how
    // touched rows are recognised below.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

QStringList sorted(const QSet<QString> &set)
{
    // Sorting gives the set a fixed order, so it compares with an expected list.
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

struct Seed
{
    QString id;
    QString agentId;
    MemoryCategory category;
    QString content;
    double importance;
    double confidence;
    QString lastAccessed;
    std::optional<QString> about = std::nullopt;
};

void insert(MemoryRepository &repo, const Seed &seed)
{
    // Creation and last access share one timestamp taken from the seed.
    AgentMemory memory;
    memory.id = seed.id;
    memory.agentId = seed.agentId;
    memory.category = seed.category;
    memory.content = seed.content;
    memory.importance = seed.importance;
    memory.confidence = seed.confidence;
    memory.createdAt = seed.lastAccessed;
    memory.lastAccessed = seed.lastAccessed;
    memory.aboutAgentId = seed.about;
    repo.insert(memory);
}

QStringList ids(const QList<AgentMemory> &memories)
{
    QStringList out;
    for (const AgentMemory &memory : memories)
        out.append(memory.id);
    return out;
}

} // namespace

class TestMemoryRetriever : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractKeywords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keywords");
        // Keywords are lower-cased and split at punctuation and spaces, and pieces of one
        // character are dropped. So 'c', 'i' and 'o' vanish, and only 'and', 'swift' and 'ui'
        // remain.
        QTest::newRow("lower-cased, split at punctuation")
            << "Swift-UI, and C++ i/o!" << QStringList({"and", "swift", "ui"});
        QTest::newRow("one-character pieces dropped") << "a b c ! ?" << QStringList();
        // '9' is dropped as a single character, while 'v2' and 'rc10' stay whole.
        QTest::newRow("digits are word characters") << "v2 rc10 9" << QStringList({"rc10", "v2"});
        QTest::newRow("ideographic space and new lines split")
            << "東京\u3000大阪\n札幌" << QStringList({"大阪", "札幌", "東京"});
        // The full-width stop splits the text into two runs, and each run is kept whole.
        QTest::newRow("unspaced Japanese is one run per script run")
            << "猫が好き。犬も" << QStringList({"犬も", "猫が好き"});
        // 'x' with a combining accent counts as one character and is dropped, even though it is
        // two UTF-16 units.
        QTest::newRow("combining marks stay in the word")
            << "cafe\u0301 x\u0301" << QStringList({"cafe\u0301"});
        // Letters outside the BMP are surrogate pairs in a QString; they are still treated as
        // letters, so the two-letter run is kept whole.
        QTest::newRow("letters beyond the BMP")
            << "\U00020B9F\U00020B9F x" << QStringList({"\U00020B9F\U00020B9F"});
    }
    void extractKeywords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keywords);
        QCOMPARE(sorted(MemoryRetriever::extractKeywords(text)), keywords);
    }

    void jaccardSimilarity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<double>("similarity");
        // The Jaccard ratio of the text's keywords and the given set: {rust, compiler} against
        // {rust, go} shares one word of three, giving 1/3. An empty side gives 0.
        QTest::newRow("half") << "rust compiler" << QStringList({"rust", "go"}) << 1.0 / 3.0;
        QTest::newRow("same") << "Rust, Go" << QStringList({"rust", "go"}) << 1.0;
        QTest::newRow("text without keywords") << "a !" << QStringList({"rust"}) << 0.0;
        QTest::newRow("empty set") << "rust" << QStringList() << 0.0;
    }
    void jaccardSimilarity()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keywords);
        QFETCH(double, similarity);
        // QCOMPARE compares doubles with qFuzzyCompare, which cannot compare against 0, so both
        // sides are shifted by 1.0.
        QCOMPARE(
            MemoryRetriever::jaccardSimilarity(text, QSet<QString>(keywords.begin(), keywords.end())) + 1.0,
            similarity + 1.0);
    }

    void recencyScore_data()
    {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<double>("score");
        // Recency halves every 14 days from kNow: 1 now, 0.5 at 14 days and 0.25 at 28. The
        // timestamp is read from either the ISO form or SQLite's space-separated form.
        QTest::newRow("now") << iso(kNow) << 1.0;
        QTest::newRow("14 days, ISO form") << iso(kNow.addDays(-14)) << 0.5;
        QTest::newRow("28 days, SQLite form") << "2026-05-04 12:00:00" << 0.25;
        // A timestamp that cannot be read scores as if accessed now. A future one is not capped,
        // so 14 days ahead doubles the score to 2.
        QTest::newRow("unreadable counts as now") << "yesterday" << 1.0;
        QTest::newRow("future is above 1") << iso(kNow.addDays(14)) << 2.0;
    }
    void recencyScore()
    {
        QFETCH(QString, timestamp);
        QFETCH(double, score);
        QCOMPARE(MemoryRetriever::recencyScore(timestamp, kNow), score);
    }

    // The expected scores imply weights of 0.3 for keyword overlap, 0.25 for importance, 0.25 for
    // confidence and 0.2 for recency. idle gives 0.25*0.8 + 0.25*0.5 + 0.2*0.5 = 0.425, and full
    // overlap in used adds 0.3 to reach 0.725.
    void scoreMemory()
    {
        AgentMemory idle;
        idle.content = QStringLiteral("nothing shared");
        idle.importance = 0.8;
        idle.confidence = 0.5;
        idle.lastAccessed = iso(kNow.addDays(-14));
        const QSet<QString> keywords {QStringLiteral("rust")};
        QCOMPARE(MemoryRetriever::scoreMemory(idle, keywords, kNow), 0.425);

        AgentMemory faint;
        faint.content = QStringLiteral("nothing shared");
        faint.importance = 0.05;
        faint.confidence = 0.05;
        faint.lastAccessed = iso(kNow.addDays(-365));
        // Low importance, low confidence and a year of idleness leave about 0.025, which is under
        // the retrieval threshold.
        QVERIFY(MemoryRetriever::scoreMemory(faint, keywords, kNow) < MemoryRetriever::kMinMemoryScore);

        AgentMemory used = idle;
        used.content = QStringLiteral("rust");
        QCOMPARE(MemoryRetriever::scoreMemory(used, keywords, kNow), 0.725);
    }

    void retrieveScoresFiltersAndTouches()
    {
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        MemoryRepository &repo = f.manager().memories();
        const QString fresh = iso(kNow);
        // Load order is importance descending: top, tieA, tieB, match, faint.
        insert(repo, {"top", "A", MemoryCategory::Personality, "calm person", 0.9, 0.5, fresh});
        // tieA and tieB have the same content and the same score, so their order in the result
        // shows that ties keep the load order.
        insert(repo, {"tieA", "A", MemoryCategory::Emotion, "rust fan", 0.6, 0.5, iso(kNow.addSecs(-1))});
        insert(repo, {"tieB", "A", MemoryCategory::Emotion, "rust fan", 0.6, 0.5, iso(kNow.addSecs(-1))});
        insert(repo, {"match", "A", MemoryCategory::Affinity, "rust", 0.5, 0.9, fresh});
        insert(
            repo, {"faint", "A", MemoryCategory::Emotion, "old stuff", 0.01, 0.05, iso(kNow.addDays(-3650))});
        LogCapture log;

        // 'Rust?' yields the single keyword 'rust'. The ties reach 0.625 each, so the limit of 3
        // leaves top (0.55) out.
        const QList<AgentMemory> got
            = MemoryRetriever::retrieve(repo, QStringLiteral("A"), QStringLiteral("Rust?"), 3, kNow);
        // match 0.3+0.2+0.125+0.225 = 0.85; top 0.2+0.225+0.125 = 0.55; ties 0.15+0.2+0.15+0.125.
        QCOMPARE(ids(got), QStringList({"match", "tieA", "tieB"}));
        QCOMPARE(got.first().lastAccessed, fresh); // as loaded
        // A successful retrieval logs exactly one line, holding the number of memories and the
        // agent id.
        QCOMPARE(log.messages(QStringLiteral("colloquin.MemoryRetriever")),
            QStringList({QStringLiteral("Retrieved 3 memories for agent A")}));

        // The returned memories were touched (SQLite's form), the others were not.
        QStringList touched;
        // Touched rows now carry SQLite's form without 'T'; untouched ones keep the ISO value they
        // were inserted with.
        for (const AgentMemory &memory : repo.fetchAll(QStringLiteral("A"))) {
            if (!memory.lastAccessed.contains(QLatin1Char('T')))
                touched.append(memory.id);
        }
        touched.sort();
        QCOMPARE(touched, QStringList({"match", "tieA", "tieB"}));

        // The faint memory is dropped by the threshold, not by the limit.
        QCOMPARE(
            MemoryRetriever::retrieve(repo, QStringLiteral("A"), QStringLiteral("rust"), 10, kNow).size(), 4);
    }

    void retrieveWithoutKeywordsTakesTheLoadOrder()
    {
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        MemoryRepository &repo = f.manager().memories();
        // 'a ! ?' yields no keywords, so the result is the first memories in load order,
        // importance descending, up to the limit of 2, and nothing is logged.
        insert(repo, {"low", "A", MemoryCategory::Emotion, "x", 0.01, 0.05, iso(kNow.addDays(-3650))});
        insert(repo, {"high", "A", MemoryCategory::Emotion, "y", 0.9, 0.5, iso(kNow)});
        insert(repo, {"mid", "A", MemoryCategory::Emotion, "z", 0.5, 0.5, iso(kNow)});
        LogCapture log;
        QCOMPARE(ids(MemoryRetriever::retrieve(repo, QStringLiteral("A"), QStringLiteral("a ! ?"), 2, kNow)),
            QStringList({"high", "mid"}));
        QVERIFY(log.messages(QStringLiteral("colloquin.MemoryRetriever")).isEmpty());
        // An agent with no memories gives an empty list.
        QVERIFY(
            MemoryRetriever::retrieve(repo, QStringLiteral("B"), QStringLiteral("rust"), 2, kNow).isEmpty());
    }

    void retrieveThrowsWhenTheLoadFails()
    {
        // An in-memory database with no tables makes the repository load fail, and retrieve lets
        // the DatabaseError through instead of returning an empty list.
        auto db = std::make_shared<SQLiteDatabase>(QStringLiteral(":memory:")); // no tables
        MemoryRepository repo(db);
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
            MemoryRetriever::retrieve(repo, QStringLiteral("A"), QStringLiteral("rust"), 10, kNow));
    }

    void findRelatedAgents()
    {
        StorageFixture f;
        // Seven agents are created a day apart; the one at index 2 of fetchAll is sent on
        // vacation, which leaves out c1.
        for (const char *id : {"A", "B", "C", "D", "E", "F", "G"})
            f.addAgent(QString::fromLatin1(id), QStringLiteral("name-") + QString::fromLatin1(id),
                QStringLiteral("2026-01-0") + QString::number(int(id[0] - 'A' + 1))
                    + QStringLiteral("T00:00:00Z"));
        Agent away = f.manager().agents().fetchAll().at(2);
        away.isOnVacation = true;
        f.manager().agents().update(away);
        MemoryRepository &repo = f.manager().memories();
        const QString fresh = iso(kNow);
        // A is the session member; its memory about B adds the bonus.
        insert(repo, {"a1", "A", MemoryCategory::Affinity, "rust compiler expert", 0.9, 0.9, fresh});
        insert(repo,
            {"a2", "A", MemoryCategory::Relationship, "rust lover", 0.5, 0.5, fresh, QStringLiteral("B")});
        // B's best affinity memory sets both its score and its reason. 'rust compiler expert'
        // shares rust and compiler out of four distinct words, 2/4, while b2 reaches only 1/3 and
        // b3 is not an affinity memory.
        insert(repo, {"b1", "B", MemoryCategory::Affinity, "rust compiler expert", 0.7, 0.8, fresh});
        insert(repo, {"b2", "B", MemoryCategory::Affinity, "rust", 0.7, 0.8, fresh}); // 1/3: not the best
        insert(repo,
            {"b3", "B", MemoryCategory::Emotion, "rust compiler question", 0.7, 0.8, fresh}); // not affinity
        insert(repo,
            {"c1", "C", MemoryCategory::Affinity, "rust compiler question", 0.9, 0.9, fresh}); // on vacation
        insert(repo,
            {"d1", "D", MemoryCategory::Emotion, "rust compiler question", 0.9, 0.9, fresh}); // no affinity
        insert(repo, {"e1", "E", MemoryCategory::Affinity, "gardening tips", 0.9, 0.95, fresh});
        // F's memory matches the context fully and would score 0.5 + 0.1 + 0.18 + 0.1 = 0.88, yet
        // F is missing from the result; its confidence of 0.5 is what sets it apart.
        insert(
            repo, {"f1", "F", MemoryCategory::Affinity, "rust compiler question", 0.9, 0.5, fresh}); // unsure
        insert(repo, {"g1", "G", MemoryCategory::Affinity, "gardening tips", 0.9, 0.95, fresh});

        // The leading 'A' is one character and is dropped, so the keywords are rust, compiler and
        // question.
        const QString context = QStringLiteral("A rust compiler question");
        // Session members are never candidates, so A is left out; the limit is 3.
        const QList<RelatedAgent> related = MemoryRetriever::findRelatedAgents(
            f.manager().agents(), repo, {QStringLiteral("A")}, context, 3, kNow);
        QCOMPARE(related.size(), 3);
        // B: 0.5*0.5 + 0.2*0.8 + 0.2*0.7 + 0.1*1 = 0.65, plus the bonus min(0.25, 0.1).
        QCOMPARE(related.at(0).agentId, QStringLiteral("B"));
        QCOMPARE(related.at(0).agentName, QStringLiteral("name-B"));
        QCOMPARE(related.at(0).reason, QStringLiteral("rust compiler expert"));
        QCOMPARE(related.at(0).score, 0.75);
        // E and G: nothing shared, 0.19 + 0.18 + 0.1; equal scores keep the agent order.
        QCOMPARE(related.at(1).agentId, QStringLiteral("E"));
        QCOMPARE(related.at(1).reason, QString());
        QCOMPARE(related.at(1).score, 0.47);
        QCOMPARE(related.at(2).agentId, QStringLiteral("G"));

        // A limit of 1 keeps only B. Text without keywords, and a session holding every agent,
        // both give no suggestions.
        QCOMPARE(
            MemoryRetriever::findRelatedAgents(f.manager().agents(), repo, {"A"}, context, 1, kNow).size(),
            1);
        QVERIFY(
            MemoryRetriever::findRelatedAgents(f.manager().agents(), repo, {"A"}, "a ?", 3, kNow).isEmpty());
        QVERIFY(MemoryRetriever::findRelatedAgents(
            f.manager().agents(), repo, {"A", "B", "C", "D", "E", "F", "G"}, context, 3, kNow)
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMemoryRetriever)
#include "tst_MemoryRetriever.moc"
