#pragma once

#include "ui/common/ThemeColors.h"

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

class QApplication;
class QDBusPendingCallWatcher;
class QDBusMessage;

// Gives the whole application the Fusion style and one of our two palettes, as the "ui.theme"
// setting chooses:
//   absent (or an empty settings map) → dark; "light" → light; "system" → the desktop's
//   scheme; any other text, "Light" included → dark.
// "system" follows the XDG desktop portal's org.freedesktop.appearance color-scheme (1 dark,
// 2 light), read at start and followed live. Without a portal answer (or with "no preference")
// the platform palette captured at start-up decides by its window colour's lightness; it is
// read again when the platform reports a theme change.
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    enum class Preference { Dark, Light, System };

    static constexpr char kThemeKey[] = "ui.theme";

    // The preference of a settings map.
    static Preference preferenceFor(const QHash<QString, QString> &settings);

    // `app` must outlive this object. Sets the Fusion style and the dark palette until
    // setPreference says otherwise; with `usePortal` false the portal is never asked.
    explicit ThemeManager(QApplication &app, bool usePortal = true, QObject *parent = nullptr);
    ~ThemeManager() override;

    void setPreference(Preference preference);
    void applySettings(const QHash<QString, QString> &settings) { setPreference(preferenceFor(settings)); }

    Preference preference() const { return m_preference; }
    ThemeScheme scheme() const { return m_scheme; }
    // The desktop's scheme as last learnt (portal first, else the platform palette).
    ThemeScheme systemScheme() const;
    // Whether the portal has answered with a dark or light scheme.
    bool hasPortalScheme() const { return m_portalScheme.has_value(); }

Q_SIGNALS:
    void schemeChanged(ThemeScheme scheme);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onPortalSettingChanged(const QDBusMessage &message);

private:
    void apply();
    void readPortal();
    void onPortalRead(QDBusPendingCallWatcher *watcher);
    void setPortalValue(const QVariant &value);
    void rejudgePlatformPalette();
    ThemeScheme judgePlatformPalette();

    QApplication &m_app;
    Preference m_preference = Preference::Dark;
    ThemeScheme m_scheme = ThemeScheme::Dark;
    ThemeScheme m_platformScheme = ThemeScheme::Light;
    std::optional<ThemeScheme> m_portalScheme;
    bool m_applying = false;
    bool m_paletteSet = false; // ours is on (the platform's is, briefly, while it is judged)
    bool m_rejudgeQueued = false;
};
