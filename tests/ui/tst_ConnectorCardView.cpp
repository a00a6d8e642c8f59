/*
 * Checks the colour chosen for a connector command, the icon renderer and the connector card
 * widget. Each check is a Qt data-driven test: a _data slot adds columns and rows, and the
 * matching slot fetches one row per run. Rendered icons are examined as images through drawnBox,
 * which finds the painted area. connector() builds the small Connector that the card and icon code
 * read.
 */
#include "ui/agents/ConnectorCardView.h"
#include "ui/agents/ConnectorColor.h"
#include "ui/agents/ConnectorIconView.h"
#include "ui/common/CapsuleLabel.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeColors.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

// The bounding box of the pixels that are not fully transparent.
QRect drawnBox(const QImage &image)
{
    // Starts as a null rectangle, and OR-ing in each 1×1 rectangle grows it to the union, so a
    // fully transparent image returns an empty box. Every pixel is read, which costs little at the
    // 28-pixel sizes used here.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

Connector connector(const QString &command, ConnectorType type, std::optional<QString> version)
{
    Connector c;
    c.command = command;
    c.path = QStringLiteral("/usr/bin/") + command;
    c.connectorType = type;
    c.version = std::move(version);
    return c;
}

} // namespace

class TestConnectorCardView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows pin the lookup to an exact, case-sensitive string match. A capital letter, a
    // leading space, an empty command and any unlisted API command all fall to Gray.
    void connectorColourFollowsTheCommandExactly_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<ColorToken>("token");
        QTest::newRow("claude") << "claude" << ColorToken::Purple;
        QTest::newRow("gemini") << "gemini" << ColorToken::Blue;
        QTest::newRow("codex") << "codex" << ColorToken::Green;
        QTest::newRow("chatgpt-api") << "chatgpt-api" << ColorToken::Green;
        QTest::newRow("claude-api") << "claude-api" << ColorToken::Orange;
        QTest::newRow("gemini-api") << "gemini-api" << ColorToken::Blue;
        QTest::newRow("apple-intelligence") << "apple-intelligence" << ColorToken::Cyan;
        QTest::newRow("local server") << "api-my-server" << ColorToken::Gray;
        QTest::newRow("other case") << "Claude" << ColorToken::Gray;
        QTest::newRow("padded") << " claude" << ColorToken::Gray;
        QTest::newRow("empty") << "" << ColorToken::Gray;
    }
    void connectorColourFollowsTheCommandExactly()
    {
        QFETCH(QString, command);
        QFETCH(ColorToken, token);
        // Both entry points are checked: the token lookup on the bare command, and connectorColor
        // on an Agent whose connector field holds the command. The second must resolve to the
        // current theme's colour for the same token.
        QCOMPARE(connectorColorToken(command), token);
        Agent agent;
        agent.connector = command;
        QCOMPARE(connectorColor(agent), ThemeColors::current(token));
    }

    void cyanDiffersFromTheOtherColoursInBothSchemes()
    {
        for (ThemeScheme scheme : {ThemeScheme::Dark, ThemeScheme::Light}) {
            const QColor cyan = ThemeColors::color(ColorToken::Cyan, scheme);
            for (ColorToken other : {ColorToken::Blue, ColorToken::Green, ColorToken::Gray})
                QVERIFY(ThemeColors::color(other, scheme) != cyan);
        }
    }

    void everyAssetIconIsOurOwnFullColourDrawing_data()
    {
        QTest::addColumn<QString>("command");
        for (const char *command : {"claude", "gemini", "codex", "ollama", "lmstudio"})
            QTest::newRow(command) << command;
    }
    void everyAssetIconIsOurOwnFullColourDrawing()
    {
        QFETCH(QString, command);
        // The resource comes from a CLI connector with no version, and each listed command must
        // map to a bundled asset rather than a symbol.
        const ConnectorIconResource resource = connector(command, ConnectorType::cli, {}).iconResource();
        QCOMPARE(resource.kind, ConnectorIconResource::Kind::asset);
        // Red is the symbol colour here, so any red in the result would show that the asset was
        // tinted instead of drawn in its own colours.
        const QImage image = ConnectorIconView::render(resource, 28, Qt::red);
        // Square artwork fills the frame; its colours are its own, never the symbol colour.
        QCOMPARE(drawnBox(image), QRect(0, 0, 28, 28));
        // The pixel at (3, 14) lies left of centre on the middle row of the 28-pixel frame. It
        // must be opaque, must not be red, and must not be grey, except for the one listed command
        // whose artwork may have equal channels there.
        const QRgb centreLeft = image.pixel(3, 14);
        QVERIFY(qAlpha(centreLeft) == 255);
        QVERIFY(QColor(centreLeft) != QColor(Qt::red));
        QVERIFY(qRed(centreLeft) != qGreen(centreLeft) || qGreen(centreLeft) != qBlue(centreLeft)
            || command == QLatin1String("ollama"));
    }

    // The fallback row asks for an asset path that does not exist, and it must render the same way
    // a system symbol does.
    void symbolIconsDrawAtSixTenthsCentred_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("on-device brain") << int(ConnectorIconResource::Kind::system) << "brain";
        QTest::newRow("cloud") << int(ConnectorIconResource::Kind::system) << "cloud";
        QTest::newRow("missing asset falls back")
            << int(ConnectorIconResource::Kind::asset) << "ConnectorIcons/icon-nothing";
    }
    void symbolIconsDrawAtSixTenthsCentred()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        // Both system symbols must exist, or an empty rendering could make the checks below
        // meaningless.
        QVERIFY(Icons::contains(QStringLiteral("brain")) && Icons::contains(QStringLiteral("cloud")));
        // 28 × 0.6 = 16.8, which rounds to 17.
        QCOMPARE(ConnectorIconView::symbolSide(28), 17);
        const QImage image
            = ConnectorIconView::render({ConnectorIconResource::Kind(kind), name}, 28, Qt::red);
        const QRect box = drawnBox(image);
        QVERIFY(!box.isEmpty());
        // Inside the centred 17 × 17 square (from 5 to 22), in the colour asked for.
        QVERIFY2(QRect(5, 5, 17, 17).contains(box),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        // Requiring at least one side of 12 or more pixels stops a speck or a clipped symbol from
        // passing the containment check.
        QVERIFY(box.width() >= 12 || box.height() >= 12);
        bool red = false;
        for (int y = box.top(); y <= box.bottom() && !red; ++y) {
            for (int x = box.left(); x <= box.right() && !red; ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                // The thresholds leave room for antialiased edges. One strongly red, mostly opaque
                // pixel is enough to show the symbol took the colour asked for.
                red = pixel.alpha() > 100 && pixel.red() > 200 && pixel.green() < 60;
            }
        }
        QVERIFY(red);
    }

    // The version column uses "-" for no version at all and an empty string for a version that is
    // present but empty. Neither may produce a label, while a real version is shown with a leading
    // v.
    void cardShowsNameBadgeAndVersion_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("api");
        QTest::addColumn<QString>("version"); // "-" for none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shownVersion"); // empty: no version label
        QTest::newRow("claude with version") << "claude" << false << "2.1.0"
                                             << "Claude Code"
                                             << "v2.1.0";
        QTest::newRow("no version") << "codex" << false << "-"
                                    << "Codex CLI"
                                    << "";
        QTest::newRow("empty version") << "gemini" << false << ""
                                       << "Gemini CLI"
                                       << "";
        QTest::newRow("unknown API command") << "api-my-server" << true << "-"
                                             << "api-my-server"
                                             << "";
        QTest::newRow("on-device model") << "apple-intelligence" << false << "-"
                                         << "Apple Intelligence"
                                         << "";
    }
    void cardShowsNameBadgeAndVersion()
    {
        QFETCH(QString, command);
        QFETCH(bool, api);
        QFETCH(QString, version);
        QFETCH(QString, name);
        QFETCH(QString, shownVersion);
        const Connector c = connector(command, api ? ConnectorType::api : ConnectorType::cli,
            version == QLatin1String("-") ? std::nullopt : std::optional<QString>(version));
        ConnectorCardView card(c);
        // The width is fixed and the height taken from the size hint, so the card lays out as it
        // would in a list before its children are read.
        card.resize(240, card.sizeHint().height());
        card.show();
        QCOMPARE(card.nameLabel()->text(), name);
        QCOMPARE(card.typeBadge()->text(), api ? QStringLiteral("API") : QStringLiteral("CLI"));
        // The badge colour follows the type, Green for API and Blue for CLI. The fill uses the
        // same RGB at 15% opacity, compared as a rounded percentage to avoid float noise.
        const QColor badge = ThemeColors::current(api ? ColorToken::Green : ColorToken::Blue);
        QCOMPARE(card.typeBadge()->textColour(), badge);
        QCOMPARE(card.typeBadge()->fill().rgb(), badge.rgb());
        QCOMPARE(qRound(card.typeBadge()->fill().alphaF() * 100), 15);
        QCOMPARE(card.typeBadge()->cornerRadius(), 3);
        QCOMPARE(card.iconView()->resource(), c.iconResource());
        QCOMPARE(card.iconView()->size(), QSize(28, 28));
        if (shownVersion.isEmpty()) {
            // An absent or empty version means the card has no version label at all, so the
            // accessor returns null rather than a hidden label.
            QVERIFY(!card.versionLabel());
        } else {
            QVERIFY(card.versionLabel());
            QCOMPARE(card.versionLabel()->text(), shownVersion);
        }
        // The on-device command's card uses the brain system symbol instead of an asset.
        if (command == QLatin1String("apple-intelligence"))
            QCOMPARE(card.iconView()->resource(), ConnectorIconResource::system(QStringLiteral("brain")));
    }
};

QTEST_MAIN(TestConnectorCardView)
#include "tst_ConnectorCardView.moc"
