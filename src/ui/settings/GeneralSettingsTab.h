#pragma once

#include "ui/settings/SettingsForm.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class AnalyticsManager;
class QCheckBox;
class QComboBox;

class SegmentedPicker;
class SettingsViewModel;
class UpdateManager;

// The settings of the application itself: colour theme, interface language, the agents'
// response language, the command-line runs' limits, updates (only where the update layer is
// available) and the usage-statistics opt-out.
class GeneralSettingsTab : public SettingsForm
{
    Q_OBJECT

public:
    struct LanguageOption
    {
        QString label;
        QString value;
    };
    // "システム" system, "日本語" ja, "English" en: the entries of both language pickers.
    static QList<LanguageOption> languageOptions();

    // `quit` ends the application through its normal quit path ("再起動").
    GeneralSettingsTab(SettingsViewModel &model, AnalyticsManager &analytics, UpdateManager &updates,
        std::function<void()> quit, QWidget *parent = nullptr);

    SegmentedPicker *themePicker() const { return m_theme; }
    QComboBox *languagePicker() const { return m_language; }
    QComboBox *responseLanguagePicker() const { return m_responseLanguage; }
    QCheckBox *privacyToggle() const { return m_privacy; }
    // Null when the update layer is unavailable.
    QWidget *updatesSection() const { return m_updates; }
    // The language-change alert while it is open, else null.
    QMessageBox *restartAlert() const { return m_restartAlert; }

private:
    void buildAppearance();
    void buildAISettings();
    void buildCLISettings();
    void buildUpdates(UpdateManager &updates);
    void buildPrivacy();
    void refresh();
    void showRestartAlert();

    SettingsViewModel &m_model;
    AnalyticsManager &m_analytics;
    std::function<void()> m_quit;
    SegmentedPicker *m_theme = nullptr;
    QComboBox *m_language = nullptr;
    QComboBox *m_responseLanguage = nullptr;
    QCheckBox *m_privacy = nullptr;
    QWidget *m_updates = nullptr;
    QPointer<QMessageBox> m_restartAlert;
};
