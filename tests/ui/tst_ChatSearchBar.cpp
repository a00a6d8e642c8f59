/*
 * Tests the chat search bar against a real ChatView. SearchScreen stores five messages in session
 * S1, alternating between the user and agent A, three of which contain apple. It offers helpers
 * that read the shown rows, their opacity and pixels of the grabbed list viewport. Typing in the
 * bar sets the model's query, and the cases check the results, the position count, wrap-around
 * stepping, dimming of rows that are not hits and the accent ring around the highlighted row, both
 * in the model and in the painted image. Other cases cover a search with no hits, the three ways
 * of closing the bar, and centring a hit in a long list.
 */
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "ui/chat/ChatSearchBar.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/MessageBubbleView.h"
#include "ui/chat/MessageListOverlay.h"
#include "ui/chat/MessageListView.h"
#include "ui/common/ThemeColors.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// Session "S1": the user and one agent; three messages mention "apple", oldest first.
struct SearchScreen
{
    explicit SearchScreen(ChatFixture &f)
        : app(f.storage.manager())
    {
        const Agent critic = f.agent(QStringLiteral("A"));
        const Session session = f.addSession(QStringLiteral("S1"), {critic});
        const QList<std::pair<QString, QString>> texts {
            {QStringLiteral("M1"), QStringLiteral("apple pie for lunch")},
            {QStringLiteral("M2"), QStringLiteral("banana bread")},
            {QStringLiteral("M3"), QStringLiteral("an apple a day")},
            {QStringLiteral("M4"), QStringLiteral("りんご apple juice")},
            {QStringLiteral("M5"), QStringLiteral("cherry tart")},
        };
        // Even indexes store user rows and odd indexes store agent rows from A. Seconds 0 to 4 in
        // the timestamps keep M1 to M5 in order.
        for (int i = 0; i < texts.size(); ++i)
            f.storage.addMessage(texts[i].first, session.id, i % 2 ? MessageRole::Agent : MessageRole::User,
                texts[i].second, QStringLiteral("2026-01-01T10:00:0%1Z").arg(i),
                i % 2 ? std::optional<QString>(critic.id) : std::nullopt);
        // The view is created after the messages are stored, so its first load sees all five.
        view = std::make_unique<ChatView>(f.services(), app, session);
        view->resize(800, 700);
        view->show();
    }

    ChatSearchBar *bar() const { return view->searchBar(); }
    MessageListView *list() const { return view->messageList(); }
    // Whether the accent ring is drawn on the left edge of the row of `id`, as the screen shows it.
    bool ringDrawn(const QString &id) const
    {
        // Maps the row's geometry to the ring rectangle and samples the grabbed viewport at the
        // ring's left edge, halfway down the row. A row that is not shown gives false.
        for (const MessageListView::ShownRow &row : list()->shownRows()) {
            if (row.id != id)
                continue;
            const QRectF ring = MessageListOverlay::ringRect(row.geometry, row.hasAuthor);
            return accentAt(shot(), QPoint(qRound(ring.left()), row.geometry.center().y()));
        }
        return false;
    }
    // Whether an accent pixel lies on the edge of the row of `id` (where its texts reach).
    bool ringCrossesTheRow(const QString &id) const
    {
        const QImage image = shot();
        for (const MessageListView::ShownRow &row : list()->shownRows()) {
            if (row.id != id)
                continue;
            // Authored rows are inset on both sides by kRingInset + 2, and the four edges of what
            // remains are scanned for accent pixels. A row that is not shown gives true, so a
            // negative check on it fails.
            const int side = row.hasAuthor ? MessageListOverlay::kRingInset + 2 : 0;
            const QRect inside = row.geometry.adjusted(side, 0, -side, 0);
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                if (accentAt(image, QPoint(inside.left(), y)) || accentAt(image, QPoint(inside.right(), y)))
                    return true;
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (accentAt(image, QPoint(x, inside.top())) || accentAt(image, QPoint(x, inside.bottom())))
                    return true;
            return false;
        }
        return true;
    }
    QImage shot() const { return list()->viewport()->grab().toImage(); }
    static bool accentAt(const QImage &image, const QPoint &point)
    {
        const QColor accent = ThemeColors::current(ColorToken::Accent);
        // The point is scaled by the device pixel ratio to address the grabbed image. A summed RGB
        // distance below 30 counts as accent, so a pixel 10 off on every channel sums to 30 and
        // does not match.
        const QColor seen = image.pixelColor(point * image.devicePixelRatio());
        return qAbs(seen.red() - accent.red()) + qAbs(seen.green() - accent.green())
            + qAbs(seen.blue() - accent.blue())
            < 30;
    }
    // Ids of shown rows drawn with opacity below 1.0, in shown order.
    QStringList dimmed() const
    {
        QStringList ids;
        for (const MessageListView::ShownRow &row : list()->shownRows())
            if (list()->rowOpacity(row.id) < 1.0)
                ids << row.id;
        return ids;
    }

    // Declared before view, so it outlives the ChatView held in the unique_ptr.
    AppViewModel app;
    std::unique_ptr<ChatView> view;
};

} // namespace

class TestChatSearchBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingSearchesAndTheHitsAreSteppedThroughWithWrapAround()
    {
        ChatFixture f;
        SearchScreen s(f);
        ChatViewModel &chat = s.view->chat();
        QTRY_COMPARE(chat.messages().size(), 5);
        QVERIFY(!s.bar()->isVisible());

        s.view->setShowSearchBar(true);
        QVERIFY(s.view->showSearchBar());
        QVERIFY(s.bar()->isVisible());
        QTRY_VERIFY(s.bar()->field()->hasFocus());
        QCOMPARE(s.bar()->field()->placeholderText(), QStringLiteral("Search messages..."));
        // Nothing to count before a search.
        QVERIFY(!s.bar()->countLabel()->isVisible());
        QVERIFY(!s.bar()->nextButton()->isVisible());

        QTest::keyClicks(s.bar()->field(), QStringLiteral("apple"));
        QCOMPARE(chat.searchQuery(), QStringLiteral("apple"));
        // M1, M3 and M4 contain apple, and the count starts at the first, oldest hit.
        QTRY_COMPARE(chat.searchResults().size(), 3);
        QCOMPARE(s.bar()->countLabel()->text(), QStringLiteral("1/3"));
        QVERIFY(s.bar()->countLabel()->isVisible());
        QVERIFY(s.bar()->previousButton()->isEnabled() && s.bar()->nextButton()->isEnabled());
        // The oldest hit carries the ring; rows the search did not find are dimmed.
        QCOMPARE(chat.highlightedMessageId(), std::optional<QString>(QStringLiteral("M1")));
        QVERIFY(s.list()->isHighlighted(QStringLiteral("M1")));
        QTRY_VERIFY(s.ringDrawn(QStringLiteral("M1")));
        // Around the user's row, clear of the time and the name above its bubble.
        QVERIFY(!s.ringCrossesTheRow(QStringLiteral("M1")));
        // M2 and M5 are the only rows without apple.
        QCOMPARE(s.dimmed(), (QStringList {QStringLiteral("M2"), QStringLiteral("M5")}));

        // Return and the down chevron go forward, past the last hit back to the first; the up
        // chevron goes back, before the first to the last.
        const auto step = [&](auto action, const QString &count, const QString &id) {
            action();
            QCOMPARE(s.bar()->countLabel()->text(), count);
            QCOMPARE(chat.highlightedMessageId(), std::optional<QString>(id));
        };
        step([&] { QTest::keyClick(s.bar()->field(), Qt::Key_Return); }, QStringLiteral("2/3"),
            QStringLiteral("M3"));
        step([&] { QTest::mouseClick(s.bar()->nextButton(), Qt::LeftButton); }, QStringLiteral("3/3"),
            QStringLiteral("M4"));
        step([&] { QTest::mouseClick(s.bar()->nextButton(), Qt::LeftButton); }, QStringLiteral("1/3"),
            QStringLiteral("M1"));
        step([&] { QTest::mouseClick(s.bar()->previousButton(), Qt::LeftButton); }, QStringLiteral("3/3"),
            QStringLiteral("M4"));
        QVERIFY(s.list()->isHighlighted(QStringLiteral("M4")));
        QVERIFY(!s.list()->isHighlighted(QStringLiteral("M1")));
        // Once the highlight moves to M4, the painted ring also leaves M1.
        QTRY_VERIFY(!s.ringDrawn(QStringLiteral("M1")));

        // Emptying the field ends the search but keeps the bar.
        s.bar()->field()->clear();
        QVERIFY(!chat.isSearching());
        QVERIFY(!s.bar()->countLabel()->isVisible());
        QVERIFY(s.dimmed().isEmpty());
    }

    void aSearchWithoutHitsDimsEveryRow()
    {
        ChatFixture f;
        SearchScreen s(f);
        ChatViewModel &chat = s.view->chat();
        QTRY_COMPARE(chat.messages().size(), 5);
        s.view->setShowSearchBar(true);

        // zebra matches nothing, but the search is still active because the field is not empty.
        QTest::keyClicks(s.bar()->field(), QStringLiteral("zebra"));
        QTRY_VERIFY(
            chat.isSearching() && chat.searchResults().isEmpty() && !s.bar()->field()->text().isEmpty());
        QTRY_COMPARE(s.bar()->countLabel()->text(), QStringLiteral("該当なし"));
        QVERIFY(!s.bar()->previousButton()->isEnabled());
        QVERIFY(!s.bar()->nextButton()->isEnabled());
        // Every shown row is dimmed; the check below keeps an empty list from passing this
        // trivially.
        QCOMPARE(s.dimmed().size(), s.list()->shownRows().size());
        QVERIFY(!s.list()->shownRows().isEmpty());

        // With no hits, Return highlights nothing and the count keeps the no-hit text.
        QTest::keyClick(s.bar()->field(), Qt::Key_Return);
        QCOMPARE(chat.highlightedMessageId(), std::nullopt);
        QCOMPARE(s.bar()->countLabel()->text(), QStringLiteral("該当なし"));
    }

    void closingEndsTheSearch_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape in the field") << QStringLiteral("escape");
        QTest::newRow("close button") << QStringLiteral("button");
        QTest::newRow("the screen hides the bar") << QStringLiteral("screen");
    }

    void closingEndsTheSearch()
    {
        QFETCH(QString, how);
        ChatFixture f;
        SearchScreen s(f);
        ChatViewModel &chat = s.view->chat();
        QTRY_COMPARE(chat.messages().size(), 5);
        s.view->setShowSearchBar(true);
        QTest::keyClicks(s.bar()->field(), QStringLiteral("apple"));
        QTRY_COMPARE(chat.searchResults().size(), 3);

        // Three routes to closing the bar, all expected to leave the same cleared state.
        if (how == QStringLiteral("escape"))
            QTest::keyClick(s.bar()->field(), Qt::Key_Escape);
        else if (how == QStringLiteral("button"))
            QTest::mouseClick(s.bar()->closeButton(), Qt::LeftButton);
        else
            s.view->setShowSearchBar(false);

        QVERIFY(!s.view->showSearchBar());
        QVERIFY(!s.bar()->isVisible());
        QCOMPARE(chat.searchQuery(), QString());
        QVERIFY(!chat.isSearching());
        QVERIFY(chat.searchResults().isEmpty());
        QCOMPARE(chat.highlightedMessageId(), std::nullopt);
        QVERIFY(s.dimmed().isEmpty());
        QVERIFY(!s.list()->isHighlighted(QStringLiteral("M1")));

        // Opened again, the bar starts empty.
        s.view->setShowSearchBar(true);
        QVERIFY(s.bar()->field()->text().isEmpty());
        QVERIFY(!s.bar()->countLabel()->isVisible());
    }

    void theHighlightedHitIsBroughtIntoView()
    {
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        const Session session = f.addSession(QStringLiteral("S1"), {critic});
        // Stores 300 user messages inside one database transaction. Ids M000 to M299 and
        // timestamps advancing one second apart keep their order, and M020 holds the only match.
        f.storage.manager().db().transaction([&] {
            for (int i = 0; i < 300; ++i)
                f.storage.addMessage(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), session.id,
                    MessageRole::User,
                    i == 20 ? QStringLiteral("the needle") : QStringLiteral("hay %1").arg(i),
                    QStringLiteral("2026-01-01T10:%1:%2Z")
                        .arg(i / 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0')));
        });
        AppViewModel app(f.storage.manager());
        ChatView view(f.services(), app, session);
        view.resize(800, 600);
        view.show();
        QTRY_COMPARE(view.chat().messages().size(), 300);
        // Starting at the bottom leaves M020 far outside the viewport, so showing it requires
        // scrolling.
        QTRY_VERIFY(view.messageList()->isAtBottom());

        view.setShowSearchBar(true);
        QTest::keyClicks(view.searchBar()->field(), QStringLiteral("needle"));
        QTRY_COMPARE(view.chat().highlightedMessageId(), std::optional<QString>(QStringLiteral("M020")));
        // The list glides to the hit and centres it.
        QTRY_VERIFY(!view.messageList()->isScrollAnimating());
        std::optional<QRect> hit;
        for (const MessageListView::ShownRow &row : view.messageList()->shownRows())
            if (row.id == QStringLiteral("M020"))
                hit = row.geometry;
        QVERIFY(hit);
        const int centre = view.messageList()->viewport()->height() / 2;
        // The hit's centre must lie within 2 pixels of the viewport's vertical centre.
        QVERIFY2(qAbs(hit->center().y() - centre) <= 2,
            qPrintable(QStringLiteral("%1 vs %2").arg(hit->center().y()).arg(centre)));
    }
};

QTEST_MAIN(TestChatSearchBar)
#include "tst_ChatSearchBar.moc"
