/*
 * Builds the general tab from five sections in a fixed order: appearance, AI, command line,
 * updates and privacy. Its hand-made controls follow two sources: the settings view model for the
 * theme and both languages, and the analytics object for the opt-out. Each control writes on a
 * user's action and then calls refresh, which reads both sources back, so a write the model
 * refuses shows the stored value again. The change signals of both sources also call refresh.
 * Picking an interface language opens a single restart alert, whose restart button runs the
 * injected quit function.
 */
#include "ui/settings/GeneralSettingsTab.h"

#include "app/AnalyticsManager.h"
#include "app/InterfaceLanguage.h"
#include "app/UpdateManager.h"
#include "model/SettingHelpTexts.h"
#include "ui/common/HelpButton.h"
#include "ui/common/Icons.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ToneLabel.h"
#include "ui/common/ViewParts.h"
#include "ui/settings/SettingNumberFieldRow.h"
#include "ui/settings/SettingStepperRow.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsViewModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Keys this tab reads and writes itself; the interface language key comes from InterfaceLanguage
// instead.
const QString kThemeKey = QStringLiteral("ui.theme");
const QString kResponseLanguageKey = QStringLiteral("ai.responseLanguage");

struct ThemeChoice
{
    const char *label;
    const char *value;
};

// The labels are only marked for translation here, under the class's context, and buildAppearance
// translates them with tr(). Each value is the stored text and also the object name of its
// segment.
constexpr ThemeChoice kThemes[] = {
    {QT_TRANSLATE_NOOP("GeneralSettingsTab", "ダーク"), "dark"},
    {QT_TRANSLATE_NOOP("GeneralSettingsTab", "ライト"), "light"},
    {QT_TRANSLATE_NOOP("GeneralSettingsTab", "システム"), "system"},
};

// A label and its control on one line, the control at the trailing edge.
QWidget *labelledRow(const QString &label, QWidget *control, QWidget *help = nullptr)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    layout->addStretch(1);
    // Reparented here, so the returned row owns the control and the help button;
    // SettingsSection::addRow then reparents the row itself.
    control->setParent(row);
    layout->addWidget(control);
    if (help) {
        help->setParent(row);
        layout->addWidget(help);
    }
    return row;
}

QComboBox *languageCombo(const QString &name)
{
    auto *combo = new QComboBox;
    combo->setObjectName(name);
    // Both pickers get the entries in the order of languageOptions, and each item's data is the
    // value that is stored.
    for (const GeneralSettingsTab::LanguageOption &option : GeneralSettingsTab::languageOptions())
        combo->addItem(option.label, option.value);
    return combo;
}

// Selects the entry whose stored value is `value`; none for an unknown value.
void select(QComboBox *combo, const QString &value)
{
    // The blocker silences the combo's index-change signals while code sets the index.
    const QSignalBlocker blocker(combo);
    // findData gives -1 for a value not in the list, and index -1 leaves the combo with nothing
    // selected, for example for a stored "fr".
    combo->setCurrentIndex(combo->findData(value));
}

} // namespace

QList<GeneralSettingsTab::LanguageOption> GeneralSettingsTab::languageOptions()
{
    // The English label does not go through tr(), so it reads the same in every interface
    // language.
    return {{tr("システム"), QStringLiteral("system")}, {tr("日本語"), QStringLiteral("ja")},
        {QStringLiteral("English"), QStringLiteral("en")}};
}

GeneralSettingsTab::GeneralSettingsTab(SettingsViewModel &model, AnalyticsManager &analytics,
    UpdateManager &updates, std::function<void()> quit, QWidget *parent)
    : SettingsForm(parent)
    , m_model(model)
    , m_analytics(analytics)
    , m_quit(std::move(quit))
{
    setObjectName(QStringLiteral("generalTab"));
    buildAppearance();
    buildAISettings();
    buildCLISettings();
    buildUpdates(updates);
    buildPrivacy();
    // The connections and the first refresh come after the builds, because refresh dereferences
    // m_theme, m_language, m_responseLanguage and m_privacy, and only the builds create them.
    connect(&m_model, &SettingsViewModel::settingsChanged, this, &GeneralSettingsTab::refresh);
    connect(&m_analytics, &AnalyticsManager::isOptedOutChanged, this, &GeneralSettingsTab::refresh);
    refresh();
}

void GeneralSettingsTab::buildAppearance()
{
    SettingsSection *section = addSection(tr("外観"));

    SegmentedPicker::Options themes;
    for (const ThemeChoice &choice : kThemes)
        themes.append({tr(choice.label), QString::fromLatin1(choice.value)});
    m_theme = new SegmentedPicker(themes);
    m_theme->setObjectName(QStringLiteral("themePicker"));
    // Segment i takes the value of kThemes[i] as its object name, which relies on the picker
    // keeping the order of `themes`, built from kThemes just above.
    for (int i = 0; i < m_theme->count(); ++i)
        m_theme->segment(i)->setObjectName(QString::fromLatin1(kThemes[i].value));
    connect(m_theme, &SegmentedPicker::picked, this, [this](const QString &theme) {
        // The handler writes the picked value, then refresh shows what the model holds, so a
        // refused write brings the previous theme back.
        m_model.updateSetting(kThemeKey, theme);
        refresh();
    });
    section->addRow(labelledRow(tr("テーマ"), m_theme));

    m_language = languageCombo(QStringLiteral("languagePicker"));
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_model.setLanguage(m_language->itemData(index).toString());
        refresh();
        // Runs after the write, so the alert only appears once the new language is stored; a
        // second change while the alert is open opens no second one.
        showRestartAlert();
    });
    section->addRow(labelledRow(tr("言語"), m_language));
}

void GeneralSettingsTab::buildAISettings()
{
    SettingsSection *section = addSection(tr("AI設定"));
    m_responseLanguage = languageCombo(QStringLiteral("responseLanguagePicker"));
    connect(m_responseLanguage, &QComboBox::activated, this, [this](int index) {
        m_model.updateSetting(kResponseLanguageKey, m_responseLanguage->itemData(index).toString());
        refresh();
    });
    // A key without a help text gives an empty text rather than no button.
    auto *help = new HelpButton(
        SettingHelpTexts::find(kResponseLanguageKey).value_or(QString()), HelpButton::settingsWindowLook());
    section->addRow(labelledRow(tr("AI応答言語"), m_responseLanguage, help));
}

void GeneralSettingsTab::buildCLISettings()
{
    SettingsSection *section = addSection(tr("CLI 設定"));
    section->addRow(new SettingNumberFieldRow(m_model, QStringLiteral("cli.timeoutMs"), tr("タイムアウト"),
        tr("AIエージェント（claude, "
           "geminiなど）のCLIコマンドが応答を返すまでの最大待ち時間です。複雑な質問では長くかかるた"
           "め、大きめの値を推奨します。デフォルトは180秒（180000ミリ秒）です。"),
        QStringLiteral("ms")));
    // A step writes its value clamped into 1 to 10, so a step past 10 stores 10.
    section->addRow(new SettingStepperRow(m_model, QStringLiteral("cli.maxConcurrent"), tr("最大同時実行数"),
        tr("異なるコネクタ（例: "
           "claudeとgemini）のAIを同時に何個まで並列実行するかの上限です。値を大きくすると応答が速く"
           "なりますが、PCへの負荷が増えます。"),
        1, 10));
}

void GeneralSettingsTab::buildUpdates(UpdateManager &updates)
{
    // Packages update the application here: without an update layer there is nothing to show.
    if (!updates.isAvailable())
        return;
    SettingsSection *section = addSection(tr("アップデート"));
    // Stays null when the update layer is unavailable, which is what updatesSection() reports.
    m_updates = section;
    auto *automatic = new QCheckBox(tr("自動的にアップデートを確認する"));
    automatic->setObjectName(QStringLiteral("automaticUpdates"));
    // Read only once. refresh never touches this box, and a click writes straight to the update
    // manager, not to the view model.
    automatic->setChecked(updates.automaticallyChecksForUpdates());
    connect(automatic, &QCheckBox::clicked, &updates, &UpdateManager::setAutomaticallyChecksForUpdates);
    section->addRow(automatic);
    auto *check = new QPushButton(tr("アップデートを確認..."));
    check->setObjectName(QStringLiteral("checkForUpdates"));
    // `updates` is captured by reference, so the update manager must outlive this tab.
    connect(check, &QPushButton::clicked, this, [this, &updates] {
        updates.checkForUpdates();
        m_analytics.track(AnalyticsManager::Event::UpdateCheckManual);
    });
    section->addRow(check);
}

void GeneralSettingsTab::buildPrivacy()
{
    SettingsSection *section = addSection(tr("プライバシー"));
    m_privacy = new QCheckBox(tr("匿名の利用統計を送信しない"));
    m_privacy->setObjectName(QStringLiteral("privacyToggle"));
    // The facade stores the choice itself; the window's copy is not involved.
    connect(m_privacy, &QCheckBox::clicked, this, [this](bool optedOut) {
        // The opt-out lives in the analytics object, not in the view model, and refresh reads it
        // back from there.
        m_analytics.setOptedOut(optedOut);
        refresh();
    });
    // The check box and its note are stacked in one widget, so the section treats them as a single
    // row with no divider between them.
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_privacy->setParent(block);
    layout->addWidget(m_privacy, 0, Qt::AlignLeft);
    auto *note = new ToneLabel(
        tr("利用統計は製品改善のみに使用されます。個人情報・メッセージ内容・APIキーなどは一切収集しませ"
           "ん。"),
        ColorToken::TertiaryText, SettingsStyle::kCaptionPixelSize, block);
    note->setObjectName(QStringLiteral("privacyNote"));
    note->setWordWrap(true);
    layout->addWidget(note);
    section->addRow(block);
}

void GeneralSettingsTab::refresh()
{
    // An unknown stored value chooses none.
    m_theme->setValue(m_model.value(kThemeKey));
    // Both combo boxes are set under signal blockers, so showing the stored languages writes
    // nothing back.
    select(m_language, m_model.value(QString::fromLatin1(InterfaceLanguage::kSettingKey)));
    select(m_responseLanguage, m_model.value(kResponseLanguageKey));
    // Blocks the check box's signals while its state is copied from the analytics object.
    const QSignalBlocker blocker(m_privacy);
    m_privacy->setChecked(m_analytics.isOptedOut());
}

void GeneralSettingsTab::showRestartAlert()
{
    // m_restartAlert is a QPointer: it turns null once the alert closes and deletes itself
    // (WA_DeleteOnClose), so the next language change can open a new alert.
    if (m_restartAlert)
        return;
    auto *alert = new QMessageBox(QMessageBox::NoIcon, tr("言語の変更"),
        tr("言語の変更にはアプリの再起動が必要です"), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("restartAlert"));
    alert->setIconPixmap(Icons::appIcon().pixmap(QSize(48, 48), alert->devicePixelRatioF()));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *restart = alert->addButton(tr("再起動"), QMessageBox::AcceptRole);
    restart->setObjectName(QStringLiteral("restart"));
    QPushButton *later = alert->addButton(tr("後で"), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("later"));
    // "後で" is both the default and the escape button, so Enter or Escape leaves the application
    // running.
    alert->setDefaultButton(later);
    alert->setEscapeButton(later);
    // Only the restart button reaches m_quit, and an empty m_quit does nothing.
    connect(restart, &QPushButton::clicked, this, [this] {
        // Through the normal quit path: the engine and every tool process stop first.
        if (m_quit)
            m_quit();
    });
    m_restartAlert = alert;
    // open() shows the alert window-modal and returns at once, so the activated handler that
    // called this finishes right away.
    alert->open();
}
