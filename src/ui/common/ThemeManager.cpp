/*
 * Installs AppStyle and keeps one of the two token palettes on the application. Before anything
 * else, the constructor judges the platform's own scheme by briefly installing an empty palette.
 * It may then ask the desktop portal for its colour scheme, and it applies the preference. apply
 * turns the preference into a scheme, sets the palette only when the scheme changes or ours is
 * off, and emits schemeChanged only on a change. Portal replies and SettingChanged signals update
 * m_portalScheme, and platform ThemeChange events queue one deferred re-judge.
 */
#include "ui/common/ThemeManager.h"

#include "common/Logging.h"
#include "ui/common/AppStyle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QTimer>

COLLOQUIN_LOG(lcTheme, "Theme")

namespace {

// The D-Bus names of the portal's Settings interface, and the namespace and key that are read from
// it.
constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";

// Portals answer Read with the value wrapped in one or two variants.
QVariant unwrap(QVariant value)
{
    // This loops to undo nesting, so a variant wrapping a variant wrapping uint 1 yields 1; the
    // userType check unwraps only real QDBusVariant values.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

ThemeManager::Preference ThemeManager::preferenceFor(const QHash<QString, QString> &settings)
{
    // A missing key and any unmatched text both give Dark; the match is case-sensitive.
    const auto it = settings.constFind(QString::fromLatin1(kThemeKey));
    if (it == settings.cend())
        return Preference::Dark;
    if (*it == QLatin1String("light"))
        return Preference::Light;
    if (*it == QLatin1String("system"))
        return Preference::System;
    return Preference::Dark;
}

ThemeManager::ThemeManager(QApplication &app, bool usePortal, QObject *parent)
    : QObject(parent)
    , m_app(app)
{
    // This must run before apply, while the platform's own palette can still be seen.
    m_platformScheme = judgePlatformPalette();
    // The application takes ownership of the style.
    QApplication::setStyle(new AppStyle);
    // The application filter sees the ThemeChange events sent to every window.
    m_app.installEventFilter(this);
    if (usePortal)
        readPortal();
    // judgePlatformPalette cleared m_paletteSet, so this sets the dark palette even though
    // m_scheme already equals Dark, and it emits no signal.
    apply();
}

ThemeManager::~ThemeManager()
{
    m_app.removeEventFilter(this);
}

ThemeScheme ThemeManager::systemScheme() const
{
    return m_portalScheme.value_or(m_platformScheme);
}

void ThemeManager::setPreference(Preference preference)
{
    m_preference = preference;
    // When the scheme is unchanged and our palette is on, apply sets nothing.
    apply();
}

void ThemeManager::apply()
{
    ThemeScheme scheme = ThemeScheme::Dark;
    switch (m_preference) {
    case Preference::Dark:
        scheme = ThemeScheme::Dark;
        break;
    case Preference::Light:
        scheme = ThemeScheme::Light;
        break;
    case Preference::System:
        scheme = systemScheme();
        break;
    }
    const bool changed = scheme != m_scheme;
    m_scheme = scheme;
    // Only a new scheme sets a palette: setting one, even an equal one, re-polishes every
    // widget, and this runs on every settings change (each keystroke of a number field).
    if (changed || !m_paletteSet) {
        m_applying = true;
        // m_applying makes the event filter ignore theme-change events that arrive during our own
        // setPalette.
        QApplication::setPalette(ThemeColors::palette(scheme));
        m_applying = false;
        m_paletteSet = true;
    }
    // The signal fires only on a real change; re-setting the palette after a re-judge that finds
    // the same scheme emits nothing.
    if (changed)
        Q_EMIT schemeChanged(scheme);
}

void ThemeManager::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the portal is never consulted, and the platform palette decides.
    if (!bus.isConnected())
        return;
    // Subscribing before the Read means a change made after the request is still heard.
    bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
        SLOT(onPortalSettingChanged(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
        QString::fromLatin1(kPortalPath), QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    call << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
    // The call times out after 5000 ms, and the watcher is parented to this object.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ThemeManager::onPortalRead);
}

void ThemeManager::onPortalRead(QDBusPendingCallWatcher *watcher)
{
    // The watcher is freed once this slot has returned.
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    // On an error, such as no portal or a timeout, m_portalScheme keeps its previous value.
    if (reply.isError()) {
        qCDebug(lcTheme).noquote()
            << QStringLiteral("No desktop portal colour scheme: %1").arg(reply.error().message());
        return;
    }
    setPortalValue(reply.value().variant());
}

void ThemeManager::onPortalSettingChanged(const QDBusMessage &message)
{
    // (namespace s, key s, value v)
    const QList<QVariant> arguments = message.arguments();
    // Only the appearance namespace's color-scheme key is taken; any other setting is ignored.
    if (arguments.size() == 3 && arguments.at(0).toString() == QLatin1String(kAppearance)
        && arguments.at(1).toString() == QLatin1String(kColorScheme))
        setPortalValue(arguments.at(2));
}

void ThemeManager::setPortalValue(const QVariant &value)
{
    bool ok = false;
    // 1 gives Dark, 2 gives Light, and 0 or a value that is not a number clears the portal scheme.
    const uint scheme = unwrap(value).toUInt(&ok);
    if (ok && scheme == 1)
        m_portalScheme = ThemeScheme::Dark;
    else if (ok && scheme == 2)
        m_portalScheme = ThemeScheme::Light;
    else
        m_portalScheme.reset(); // "no preference": the platform palette decides
    // The value is always stored, but it only changes the palette under the System preference.
    if (m_preference == Preference::System)
        apply();
}

bool ThemeManager::eventFilter(QObject *watched, QEvent *event)
{
    // The platform theme changed (every window hears it): look at its palette once, later.
    if (event->type() == QEvent::ThemeChange && !m_applying && !m_rejudgeQueued) {
        m_rejudgeQueued = true;
        // A zero timer runs the re-judge after the current event has been processed.
        QTimer::singleShot(0, this, &ThemeManager::rejudgePlatformPalette);
    }
    // The event is never consumed.
    return QObject::eventFilter(watched, event);
}

ThemeScheme ThemeManager::judgePlatformPalette()
{
    // A palette without explicit roles resolves entirely to the platform's own; ours goes back
    // on right after in apply().
    m_applying = true;
    // Clearing this makes the next apply put our palette back even if the scheme has not changed.
    m_paletteSet = false;
    QApplication::setPalette(QPalette());
    const ThemeScheme scheme = ThemeColors::judge(QApplication::palette());
    m_applying = false;
    return scheme;
}

void ThemeManager::rejudgePlatformPalette()
{
    // The flag is cleared first, so a later ThemeChange can queue another re-judge.
    m_rejudgeQueued = false;
    m_platformScheme = judgePlatformPalette();
    apply(); // puts our palette back, the system scheme re-judged
}
