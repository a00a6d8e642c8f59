#pragma once

#include "platform/AppLanguagePreferences.h"
#include "ui/settings/SettingsViewModel.h"

#include <QWidget>

#include <functional>

class AnalyticsManager;
class ColloquinApplication;
class QTabWidget;
class SettingsNotifier;
class SettingsRepository;
class UpdateManager;

// The settings window's content: five tabs ("一般", "コネクタ", "チャット",
// "ファシリテーター", "詳細") over one view model of its own, which re-reads the settings
// table every time the view is shown. There is no save button: every control writes at once.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 560;
    static constexpr int kMinimumHeight = 460;

    enum Tab { General, Connectors, Chat, Facilitator, Advanced };

    struct Dependencies
    {
        SettingsRepository *settings = nullptr;
        SettingsNotifier *notifier = nullptr;
        AnalyticsManager *analytics = nullptr;
        UpdateManager *updates = nullptr;
        AppLanguagePreferences languages;
        SettingsViewModel::SystemLanguages systemLanguages;
        // Ends the application through its normal quit path (the language alert's "再起動").
        std::function<void()> quit;
        // The connectors tab (ConnectorSettingsTab over the application's connector services);
        // a blank page when empty.
        std::function<QWidget *(QWidget *parent)> connectorsTab;
    };

    explicit SettingsView(Dependencies dependencies, QWidget *parent = nullptr);

    // The running application's: its storage, notifier, analytics and update layer, the system's
    // languages and QCoreApplication::quit.
    static SettingsView *create(ColloquinApplication &app, QWidget *parent = nullptr);

    SettingsViewModel &model() const { return *m_model; }
    QTabWidget *tabs() const { return m_tabs; }
    QWidget *tab(Tab tab) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppLanguagePreferences m_languages;
    SettingsViewModel *m_model = nullptr;
    QTabWidget *m_tabs = nullptr;
};
