/*
 * Table-driven test of MessageVisibility::isHidden, which decides from a message's role and
 * content whether it is kept out of view. The rows cover roles hidden whatever their text, routing
 * and reaction objects, and two fixed texts, each next to a near miss that must stay visible.
 */
#include "app/MessageVisibility.h"

#include <QTest>

class TestMessageVisibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Content that opens with a brace, after whitespace or a fence opening on its own line (closed
    // or not), is hidden when it holds both quoted keys "action" and "assignees", or both
    // "reaction" and "want_to_speak"; one key alone is not enough. The user row shows the text
    // need not even be valid JSON. Text before the brace or a fence on one line keeps it shown.
    // The two fixed texts match only exactly: a leading space or a trailing newline keeps the
    // message visible.
    void isHidden_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("hidden");

        QTest::newRow("plain agent reply") << "agent"
                                           << "こんにちは" << false;
        QTest::newRow("facilitator internal, any text") << "facilitator_internal"
                                                        << "hello" << true;
        QTest::newRow("reaction, any text") << "reaction"
                                            << "👍" << true;
        QTest::newRow("routing object") << "agent"
                                        << "{\"action\": \"discuss\", \"assignees\": [\"a\"]}" << true;
        QTest::newRow("routing object in a fence")
            << "agent"
            << "```json\n{\"action\": \"discuss\",\n \"assignees\": []}\n```" << true;
        QTest::newRow("reaction answer, padded") << "autonomous"
                                                 << "  \n{\"reaction\":\"👍\",\"want_to_speak\":false}\n"
                                                 << true;
        QTest::newRow("reaction key alone") << "agent"
                                            << "{\"reaction\": \"👍\"}" << false;
        QTest::newRow("action key alone") << "agent"
                                          << "{\"action\": \"x\"}" << false;
        QTest::newRow("sentence before the object")
            << "agent"
            << "Here: {\"action\": \"x\", \"assignees\": []}" << false;
        QTest::newRow("fence without closing line")
            << "agent"
            << "```\nnote\n{\"action\": 1,\n\"assignees\": 2}" << true;
        QTest::newRow("single-line fence") << "agent"
                                           << "```{\"action\":1,\"assignees\":2}```" << false;
        QTest::newRow("user text mentioning the keys") << "user"
                                                       << "{\"action\" and \"assignees\" are words}" << true;
        QTest::newRow("self-introduction") << "agent"
                                           << "【自己紹介】私は" << true;
        QTest::newRow("self-introduction after a space") << "agent"
                                                         << " 【自己紹介】私は" << false;
        QTest::newRow("memories-only placeholder") << "agent"
                                                   << "（メモリー抽出のみを実行しました）" << true;
        QTest::newRow("placeholder with a newline") << "agent"
                                                    << "（メモリー抽出のみを実行しました）\n"
                                                    << false;
        QTest::newRow("system notice") << "system"
                                       << "A がセッションに参加しました" << false;
    }

    void isHidden()
    {
        QFETCH(QString, role);
        QFETCH(QString, content);
        QFETCH(bool, hidden);
        Message message;
        // Every role string in the table must be one MessageRole::fromRawValue recognizes, since
        // its result is dereferenced without a check.
        message.role = *MessageRole::fromRawValue(role);
        message.content = content;
        QCOMPARE(MessageVisibility::isHidden(message), hidden);
    }
};

QTEST_GUILESS_MAIN(TestMessageVisibility)
#include "tst_MessageVisibility.moc"
