/*
 * Builds the settings window: one view model shared by all tabs, and a tab widget holding the
 * general, connector, chat, facilitator and advanced tabs in that order. Dependencies arrive as
 * one struct: create() fills it from the running application, and other callers can pass their
 * own. An empty system-language function falls back to InterfaceLanguage::systemLanguages, and an
 * empty quit function falls back to QCoreApplication::quit. Each time the window is shown, the
 * model loads the settings again.
 */
#include "ui/settings/SettingsView.h"

#include "app/AppServices.h"
#include "app/ColloquinApplication.h"
#include "app/InterfaceLanguage.h"
#include "storage/DatabaseManager.h"
#include "ui/common/Icons.h"
#include "ui/settings/AdvancedSettingsTab.h"
#include "ui/settings/ChatSettingsTab.h"
#include "ui/settings/ConnectorSettingsTab.h"
#include "ui/settings/FacilitatorSettingsTab.h"
#include "ui/settings/GeneralSettingsTab.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsView::SettingsView(Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_languages(std::move(dependencies.languages))
{
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    SettingsViewModel::SystemLanguages systemLanguages = dependencies.systemLanguages
        ? std::move(dependencies.systemLanguages)
        : SettingsViewModel::SystemLanguages(&InterfaceLanguage::systemLanguages);
    // The view owns the model as its child, and every tab takes it by reference.
    m_model = new SettingsViewModel(
        *dependencies.settings, *dependencies.notifier, m_languages, std::move(systemLanguages), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(16, 16));
    layout->addWidget(m_tabs);

    std::function<void()> quit
        = dependencies.quit ? std::move(dependencies.quit) : [] { QCoreApplication::quit(); };
    // The addTab order here fixes the tab indices that tab() looks up.
    m_tabs->addTab(new GeneralSettingsTab(
                       *m_model, *dependencies.analytics, *dependencies.updates, std::move(quit), m_tabs),
        Icons::icon(QStringLiteral("gear")), tr("一般"));
    // Without a factory, the connectors tab is an empty widget that still carries the expected
    // object name.
    QWidget *connectors
        = dependencies.connectorsTab ? dependencies.connectorsTab(m_tabs) : new QWidget(m_tabs);
    connectors->setObjectName(QStringLiteral("connectorsTab"));
    m_tabs->addTab(connectors, Icons::icon(QStringLiteral("network")), tr("コネクタ"));
    m_tabs->addTab(new ChatSettingsTab(*m_model, m_tabs),
        Icons::icon(QStringLiteral("bubble.left.and.bubble.right")), tr("チャット"));
    m_tabs->addTab(new FacilitatorSettingsTab(*m_model, m_tabs),
        Icons::icon(QStringLiteral("person.badge.shield.checkmark")), tr("ファシリテーター"));
    m_tabs->addTab(new AdvancedSettingsTab(*m_model, m_tabs),
        Icons::icon(QStringLiteral("slider.horizontal.3")), tr("詳細"));
}

SettingsView *SettingsView::create(ColloquinApplication &app, QWidget *parent)
{
    Dependencies dependencies;
    dependencies.settings = &app.storage().settings();
    dependencies.notifier = &app.services().settingsNotifier();
    dependencies.analytics = &app.services().analytics();
    dependencies.updates = &app.services().updates();
    // The lambda holds the connector setup services by value and builds the tab only when the
    // constructor calls it with the tab widget as parent.
    dependencies.connectorsTab = [services = app.services().connectorSetupServices()](
                                     QWidget *parent) { return new ConnectorSettingsTab(services, parent); };
    return new SettingsView(std::move(dependencies), parent);
}

QWidget *SettingsView::tab(Tab tab) const
{
    // The enum's value is used directly as the tab index, so the enum's order must match the
    // addTab calls in the constructor.
    return m_tabs->widget(int(tab));
}

void SettingsView::showEvent(QShowEvent *event)
{
    // Reloading after the base handler means each showing picks up settings written while the
    // window was hidden.
    QWidget::showEvent(event);
    // Settings written elsewhere since the last time (the privacy switch, another window)
    // show now; refreshing the controls writes nothing.
    m_model->loadSettings();
}
