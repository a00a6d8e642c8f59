/*
 * Checks ThemeManager on several points: which preference each ui.theme value yields, and that it
 * installs a Fusion-based proxy style with the app's own palettes. It must set an application
 * palette only when the resolved scheme changes. The System preference follows a desktop portal's
 * colour scheme over D-Bus, or else the platform palette. RestylingWidget acts as a screen that
 * rebuilds its style sheet per scheme, FakePortal answers under the portal's bus name, and
 * PaletteChanges counts application palette events.
 */
#include "ui/common/ThemeManager.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QMenuBar>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

using SettingsMap = QHash<QString, QString>;

namespace {

// Restyles itself the way the screens do: its own style sheet from the current scheme, which
// sends it another PaletteChange.
class RestylingWidget : public QWidget
{
public:
    int restyles = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // setStyleSheet below sends this widget another palette change; the test expects one
        // restyle per switch, so isSchemeChange has to turn that second change down.
        if (!ThemeColors::isSchemeChange(this, event))
            return;
        ++restyles;
        setStyleSheet(QStringLiteral("QWidget { color: %1; }")
                .arg(ThemeColors::current(ColorToken::SecondaryText).name()));
    }
};

// A desktop portal on the test's own session bus, answering the colour-scheme setting.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Starts at 1, which the test reads back as Dark; change() updates it so later Read calls
    // agree with the last signal.
    uint scheme = 1;
    // When true, Read nests the value in a second QDBusVariant, so the manager must unwrap both
    // layers to reach the number.
    bool doubleWrapped = true;

public Q_SLOTS:
    // Exported as a bus method by ExportAllSlots; any group or key other than the colour scheme
    // gets an empty string back.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant(QString()));
        // Older portals wrap the value twice.
        const QVariant value = QVariant::fromValue(scheme);
        return doubleWrapped ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

public:
    // The portal's own connection, as a real portal is another process.
    static QDBusConnection connection()
    {
        // A named connection of its own gives the portal a sender apart from the application's
        // session-bus connection; asking again with the same name returns the connection already
        // open.
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    }

    // The signal wraps the value only once, unlike Read's default double wrap, so the live test
    // meets both shapes.
    void change(uint value)
    {
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        connection().send(signal);
    }
};

// Counts the application's palette changes while it lives.
struct PaletteChanges : QObject
{
    int count = 0;
    // Filtering starts here and stops in the destructor, so the count covers only this object's
    // lifetime.
    PaletteChanges() { qApp->installEventFilter(this); }
    ~PaletteChanges() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            ++count;
        return false;
    }
};

QColor windowColour()
{
    return QApplication::palette().color(QPalette::Window);
}

} // namespace

class TestThemeManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preferenceOfTheSetting_data()
    {
        QTest::addColumn<SettingsMap>("settings");
        QTest::addColumn<int>("expected");
        const auto theme = [](const QString &value) { return SettingsMap {{"ui.theme", value}}; };
        // Without the key the preference falls back to Dark, as it does for the empty, unknown and
        // differently cased values below; only exact dark, light and system are recognised.
        QTest::newRow("empty map") << SettingsMap() << int(ThemeManager::Preference::Dark);
        QTest::newRow("key missing") << SettingsMap {{"ui.language", "ja"}}
                                     << int(ThemeManager::Preference::Dark);
        QTest::newRow("dark") << theme("dark") << int(ThemeManager::Preference::Dark);
        QTest::newRow("light") << theme("light") << int(ThemeManager::Preference::Light);
        QTest::newRow("system") << theme("system") << int(ThemeManager::Preference::System);
        QTest::newRow("Light differs in case") << theme("Light") << int(ThemeManager::Preference::Dark);
        QTest::newRow("empty text") << theme("") << int(ThemeManager::Preference::Dark);
        QTest::newRow("unknown") << theme("solarized") << int(ThemeManager::Preference::Dark);
    }
    void preferenceOfTheSetting()
    {
        QFETCH(SettingsMap, settings);
        QFETCH(int, expected);
        QCOMPARE(int(ThemeManager::preferenceFor(settings)), expected);
    }

    // No test before this one reads an image.
    void buildingTheMenuBarReadsNoImage()
    {
        const auto imagePluginsLoaded = [] {
            // Reads the process's memory map, a Linux procfs file; a loaded image-format plugin
            // appears with /imageformats/ in its path, and an unreadable file counts as none
            // loaded.
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
        };
        // A plugin that is already mapped cannot be told apart from one the menu bar would load,
        // so the test skips rather than fails.
        if (imagePluginsLoaded())
            QSKIP("an image-format plugin was loaded before the test");
        ThemeManager theme(*qApp, false);
        QMenuBar bar;
        bar.addMenu(QStringLiteral("ファイル"));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!imagePluginsLoaded());
        QVERIFY(!QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).isNull());
    }

    void appliesFusionAndOurPalettes()
    {
        ThemeManager theme(*qApp, false);
        auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        // With no settings applied, the scheme starts as Dark and Highlight takes the Accent
        // token.
        QCOMPARE(theme.scheme(), ThemeScheme::Dark);
        QCOMPARE(windowColour(), ThemeColors::color(ColorToken::Window, ThemeScheme::Dark));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight),
            ThemeColors::color(ColorToken::Accent, ThemeScheme::Dark));

        QSignalSpy changed(&theme, &ThemeManager::schemeChanged);
        theme.applySettings({{"ui.theme", "light"}});
        QCOMPARE(theme.scheme(), ThemeScheme::Light);
        QCOMPARE(windowColour(), ThemeColors::color(ColorToken::Window, ThemeScheme::Light));
        QCOMPARE(ThemeColors::currentScheme(), ThemeScheme::Light);
        QCOMPARE(changed.count(), 1);
        theme.applySettings({{"ui.theme", "light"}});
        QCOMPARE(changed.count(), 1); // same scheme again: no change

        // Every window follows, including one opened later.
        QWidget later;
        later.show();
        // QTRY lets the shown widget's palette catch up through the event loop instead of
        // expecting the change within applySettings.
        QTRY_COMPARE(later.palette().color(QPalette::Window),
            ThemeColors::color(ColorToken::Window, ThemeScheme::Light));
        // Capital-L Light is not recognised, so this falls back to Dark and the open window turns
        // dark again.
        theme.applySettings({{"ui.theme", "Light"}});
        QTRY_COMPARE(later.palette().color(QPalette::Window),
            ThemeColors::color(ColorToken::Window, ThemeScheme::Dark));
    }

    // Settings change on every keystroke of a number field; only a new scheme may set a
    // palette, as setting one (even an equal one) re-polishes every widget.
    void setsAPaletteOnlyWhenTheSchemeChanges()
    {
        ThemeManager theme(*qApp, false);
        // Made after the manager, so the palette its constructor sets is not counted.
        PaletteChanges changes;
        theme.applySettings({{"ui.theme", "dark"}});
        theme.applySettings({{"ui.theme", "dark"}, {"cli.timeoutMs", "9"}});
        // Unknown values resolve to Dark, the scheme already in force, so no palette is set.
        theme.applySettings({{"ui.theme", "solarized"}}); // also dark
        QCOMPARE(changes.count, 0);
        theme.applySettings({{"ui.theme", "light"}});
        QCOMPARE(changes.count, 1);
        theme.applySettings({{"ui.theme", "light"}});
        // System on the offscreen platform resolves to Light, which is already in force, so the
        // count stays at 1.
        theme.setPreference(ThemeManager::Preference::System); // the offscreen platform is light
        QCOMPARE(changes.count, 1);
        QCOMPARE(windowColour(), ThemeColors::color(ColorToken::Window, ThemeScheme::Light));
        // An empty map resolves to Dark, which is a real switch, so the count reaches 2.
        theme.applySettings({});
        QCOMPARE(changes.count, 2);
        QCOMPARE(windowColour(), ThemeColors::color(ColorToken::Window, ThemeScheme::Dark));
    }

    // A screen built before a scheme switch restyles once per switch, also where its own
    // restyling sends it another palette change.
    void aBuiltWidgetRestylesOncePerSchemeSwitch()
    {
        ThemeManager theme(*qApp, false);
        theme.applySettings({{"ui.theme", "dark"}});
        RestylingWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const int before = widget.restyles;
        theme.applySettings({{"ui.theme", "light"}});
        // Exactly one more restyle: the palette change sent by the widget's own setStyleSheet must
        // not count again. QTRY waits for the queued event.
        QTRY_COMPARE(widget.restyles, before + 1);
        QVERIFY(widget.styleSheet().contains(ThemeColors::color(ColorToken::SecondaryText, ThemeScheme::Light).name()));
        theme.applySettings({{"ui.theme", "dark"}});
        QTRY_COMPARE(widget.restyles, before + 2);
        QVERIFY(widget.styleSheet().contains(ThemeColors::color(ColorToken::SecondaryText, ThemeScheme::Dark).name()));
    }

    void bothPalettesHaveEveryTokenReadable()
    {
        // Text stays readable on its backgrounds in both schemes.
        for (ThemeScheme scheme : {ThemeScheme::Dark, ThemeScheme::Light}) {
            const int text = ThemeColors::color(ColorToken::Text, scheme).lightness();
            for (ColorToken background : {ColorToken::Window, ColorToken::Surface, ColorToken::SurfaceAlt}) {
                const int back = ThemeColors::color(background, scheme).lightness();
                // Lightness runs from 0 to 255, so text and background must differ by more than
                // 150; the failure message names the token by its number.
                QVERIFY2(qAbs(text - back) > 150, qPrintable(QString::number(int(background))));
            }
            QCOMPARE(ThemeColors::judge(ThemeColors::palette(scheme)), scheme);
        }
    }

    void systemWithoutPortalJudgesThePlatformPalette()
    {
        // The offscreen platform's own palette is a light one.
        ThemeManager theme(*qApp, false);
        theme.setPreference(ThemeManager::Preference::System);
        // No portal answers in this test, so the offscreen platform's light palette decides.
        QVERIFY(!theme.hasPortalScheme());
        QCOMPARE(theme.scheme(), ThemeScheme::Light);

        // A theme change of the platform is looked at again, and our palette stays on.
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QEvent change(QEvent::ThemeChange);
        // A platform ThemeChange on a shown window makes the manager look again; after qWait, both
        // the scheme and the app's own Light palette must still be in place.
        QApplication::sendEvent(&window, &change);
        QTest::qWait(20);
        QCOMPARE(theme.scheme(), ThemeScheme::Light);
        QCOMPARE(windowColour(), ThemeColors::color(ColorToken::Window, ThemeScheme::Light));
    }

    void systemFollowsThePortalLive()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        // Skips where a real portal holds the name, since the fake could not register it.
        if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")))
            QSKIP("a real desktop portal runs on this bus");
        FakePortal portal;
        QDBusConnection portalBus = FakePortal::connection();
        QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        // Built after the fake is registered, so its reads reach the fake; QTRY_VERIFY waits for
        // the reply to arrive over D-Bus.
        ThemeManager theme(*qApp, true);
        theme.setPreference(ThemeManager::Preference::System);
        QTRY_VERIFY(theme.hasPortalScheme());
        QCOMPARE(theme.scheme(), ThemeScheme::Dark);

        // In this test, 2 reads as Light and 1 as Dark, each arriving as a SettingChanged signal
        // from the portal's own connection.
        portal.change(2);
        QTRY_COMPARE(theme.scheme(), ThemeScheme::Light);
        QCOMPARE(windowColour(), ThemeColors::color(ColorToken::Window, ThemeScheme::Light));
        portal.change(1);
        QTRY_COMPARE(theme.scheme(), ThemeScheme::Dark);

        // "No preference": the platform palette (light here) decides.
        portal.change(0);
        // Value 0 leaves no portal scheme, and the offscreen platform's light palette takes over.
        QTRY_VERIFY(!theme.hasPortalScheme());
        QCOMPARE(theme.scheme(), ThemeScheme::Light);

        // An explicit choice ignores the desktop.
        theme.setPreference(ThemeManager::Preference::Dark);
        portal.change(2);
        // A fixed wait, since nothing should change: it gives the signal time to arrive before
        // Dark is checked.
        QTest::qWait(100);
        QCOMPARE(theme.scheme(), ThemeScheme::Dark);

        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
};

QTEST_MAIN(TestThemeManager)
#include "tst_ThemeManager.moc"
