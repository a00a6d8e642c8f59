/*
 * Builds the style step: preset cards, then either a defaults box or a box listing each setting
 * that differs from its default, then a fold-out panel of per-setting editors. Card clicks and
 * editor edits write to the view model. refresh() reads everything back, reselects the card,
 * chooses the summary box and rebuilds the difference rows; the edits themselves never call it.
 * Each editor is registered under its setting key, which is also its object name and its key in
 * the lookup maps.
 */
#include "ui/sessions/WizardStyleStep.h"
#include "ui/common/ThemeColors.h"

#include "model/SessionSettingsPresets.h"
#include "ui/common/HelpButton.h"
#include "ui/common/Icons.h"
#include "ui/common/SettingStepper.h"
#include "ui/sessions/SessionCreationWizardViewModel.h"
#include "ui/sessions/WizardChoiceCard.h"
#include "ui/sessions/WizardLook.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

WizardStyleStep::WizardStyleStep(SessionCreationWizardViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("styleStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto *presets = new QVBoxLayout;
    presets->setSpacing(6);
    m_presetCaption
        = WizardLook::label(tr("会話スタイル"), 13, QFont::Normal, ColorToken::SecondaryText, this);
    presets->addWidget(m_presetCaption);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const QList<SessionSettingsPreset> &all = SessionSettingsPresets::all();
    for (int index = 0; index < all.size(); ++index) {
        const SessionSettingsPreset &preset = all.at(index);
        auto *card = new WizardChoiceCard(preset.id, preset.icon, preset.label, preset.description, this);
        // The overrides are copied into the lambda, so each card carries its own preset's values.
        const QHash<QString, QString> overrides = preset.overrides;
        // A preset replaces every override, single settings edited before included.
        connect(card, &WizardChoiceCard::clicked, this,
            [this, overrides] { m_model.setSettingsOverrides(overrides); });
        grid->addWidget(card, index / 2, index % 2);
        m_cards.append(card);
    }
    presets->addLayout(grid);
    stack->addLayout(presets);

    m_defaultsBox = new QWidget(this);
    m_defaultsBox->setObjectName(QStringLiteral("defaultsBox"));
    // WA_StyledBackground lets the style sheet set in restyle() paint this plain QWidget's
    // background.
    m_defaultsBox->setAttribute(Qt::WA_StyledBackground);
    auto *defaultsRow = new QHBoxLayout(m_defaultsBox);
    defaultsRow->setContentsMargins(10, 10, 10, 10);
    defaultsRow->setSpacing(6);
    m_defaultsSymbol
        = WizardLook::symbol(QStringLiteral("checkmark.circle"), 12, ColorToken::Green, m_defaultsBox);
    m_defaultsText = WizardLook::label(
        tr("すべてデフォルト値を使用します"), 12, QFont::Normal, ColorToken::SecondaryText, m_defaultsBox);
    m_defaultsText->setObjectName(QStringLiteral("defaultsText"));
    defaultsRow->addStretch(1);
    defaultsRow->addWidget(m_defaultsSymbol);
    defaultsRow->addWidget(m_defaultsText);
    defaultsRow->addStretch(1);
    stack->addWidget(m_defaultsBox);

    m_diffBox = new QWidget(this);
    m_diffBox->setObjectName(QStringLiteral("differenceBox"));
    m_diffBox->setAttribute(Qt::WA_StyledBackground);
    m_diffRows = new QVBoxLayout(m_diffBox);
    m_diffRows->setContentsMargins(10, 10, 10, 10);
    m_diffRows->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    m_diffSymbol = new QLabel(m_diffBox);
    m_diffSymbol->setFixedSize(10, 10);
    // The header's text and symbol start empty; rebuildDifferences() fills them for the preset in
    // use.
    m_diffHeader = WizardLook::label(QString(), 11, QFont::Medium, ColorToken::SecondaryText, m_diffBox);
    m_diffHeader->setObjectName(QStringLiteral("differenceHeader"));
    header->addWidget(m_diffSymbol);
    header->addWidget(m_diffHeader);
    header->addStretch(1);
    // The header stays the first item of m_diffRows, and difference rows are appended after it and
    // removed on each rebuild.
    m_diffRows->addLayout(header);
    stack->addWidget(m_diffBox);

    m_customize = new QToolButton(this);
    m_customize->setObjectName(QStringLiteral("customizeButton"));
    m_customize->setText(tr("カスタマイズ"));
    m_customize->setCheckable(true);
    m_customize->setAutoRaise(true);
    m_customize->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_customize->setIconSize(QSize(10, 10));
    // toggled also fires for setChecked(), which is why refresh() blocks this button's signals
    // while it syncs the button.
    connect(m_customize, &QToolButton::toggled, this,
        [this](bool shown) { m_model.setShowCustomization(shown); });
    stack->addWidget(m_customize, 0, Qt::AlignLeft);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("customizationPanel"));
    buildPanel();
    stack->addWidget(m_panel);
    stack->addStretch(1);

    restyle();
    refresh();
}

// Creates a section under the panel with its header, returns its row layout through rows, and
// keeps the header for restyle().
QWidget *WizardStyleStep::section(const QString &title, QVBoxLayout *&rows)
{
    auto *block = new QWidget(m_panel);
    rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    QLabel *header = WizardLook::label(title, 11, QFont::DemiBold, ColorToken::SecondaryText, block);
    header->setObjectName(QStringLiteral("sectionHeader"));
    m_sectionHeaders.append(header);
    rows->addWidget(header);
    return block;
}

void WizardStyleStep::buildPanel()
{
    auto *sections = new QVBoxLayout(m_panel);
    sections->setContentsMargins(0, 8, 0, 0);
    sections->setSpacing(12);
    // Each section() call reassigns rows, so every add call below lands in the section opened
    // last.
    QVBoxLayout *rows = nullptr;

    sections->addWidget(section(tr("基本"), rows));
    m_userName = new QLineEdit(m_model.userName(), m_panel);
    m_userName->setObjectName(QStringLiteral("userNameField"));
    m_userName->setPlaceholderText(tr("Your Name (optional)"));
    connect(
        m_userName, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setUserName(text); });
    rows->addWidget(m_userName);
    addNumberField(rows, tr("最大文字数"), QStringLiteral("message.maxCharacters"), tr("文字"));

    sections->addWidget(section(tr("リアクション"), rows));
    addToggle(rows, tr("リアクション機能"), QStringLiteral("reactions.enabled"), true);
    addToggle(rows, tr("ユーザーからのリアクション"), QStringLiteral("reactions.fromUser"), true);

    sections->addWidget(section(tr("自律発言"), rows));
    addToggle(rows, tr("自律発言を有効にする"), QStringLiteral("autonomous.enabled"), true);
    // The numbers after the key are the fallback, lower bound, upper bound and step: 2 when unset,
    // moving by 1 between 1 and 10.
    addStepper(
        rows, tr("最大発言者数/ラウンド"), QStringLiteral("autonomous.maxSpeakersPerRound"), 2, 1, 10, 1);
    addStepper(rows, tr("最大再帰深度"), QStringLiteral("autonomous.maxRecursionDepth"), 1, 0, 5, 1);
    addStepper(
        rows, tr("最大発言数/メッセージ"), QStringLiteral("autonomous.maxPerUserMessage"), 4, 1, 20, 1);
    addNumberField(rows, tr("クールダウン"), QStringLiteral("autonomous.cooldownMs"), QStringLiteral("ms"));

    sections->addWidget(section(tr("ファシリテーター"), rows));
    addToggle(rows, tr("自律発言をゲートする"), QStringLiteral("facilitator.gateAutonomous"), false);
    addToggle(rows, tr("自動要約"), QStringLiteral("facilitator.autoSummarize"), true);
    addStepper(rows, tr("最大リトライ回数"), QStringLiteral("facilitator.maxRetries"), 2, 0, 5, 1);

    sections->addWidget(section(tr("コンテキスト"), rows));
    addStepper(rows, tr("最大メッセージ数"), QStringLiteral("context.maxMessages"), 30, 5, 100, 5);
    addStepper(rows, tr("要約閾値"), QStringLiteral("context.summaryThreshold"), 20, 5, 100, 5);
    addNumberField(rows, tr("最大推定トークン数"), QStringLiteral("context.maxTokenEstimate"), QString());
    addToggle(rows, tr("リアクションを含める"), QStringLiteral("context.includeReactions"), true);
    addToggle(rows, tr("自律発言を含める"), QStringLiteral("context.includeAutonomous"), true);

    sections->addWidget(section(QStringLiteral("CLI"), rows));
    addNumberField(rows, tr("タイムアウト"), QStringLiteral("cli.timeoutMs"), QStringLiteral("ms"));

    sections->addWidget(section(tr("メモリー"), rows));
    addToggle(rows, tr("メモリー機能"), QStringLiteral("memory.enabled"), true);
    addToggle(rows, tr("応答後にメモリーを抽出"), QStringLiteral("memory.extractAfterResponse"), true);
}

void WizardStyleStep::addToggle(QVBoxLayout *rows, const QString &label, const QString &key, bool fallback)
{
    auto *line = new QHBoxLayout;
    auto *toggle = new QCheckBox(label, m_panel);
    // The key doubles as the object name, so findChild() can locate the checkbox by its setting
    // key.
    toggle->setObjectName(key);
    connect(toggle, &QCheckBox::toggled, this,
        [this, key, fallback](bool on) { m_model.setBoolValue(key, on, fallback); });
    auto *help = HelpButton::forSettingKey(key, m_panel);
    line->addWidget(toggle);
    line->addStretch(1);
    line->addWidget(help);
    rows->addLayout(line);
    // Inserting an existing key replaces the earlier entry, so keys must differ across toggles,
    // steppers and number fields, which all share m_helpButtons.
    m_toggles.insert(key, toggle);
    // The fallback is kept so that refresh() asks the model for the value with the same default.
    m_toggleDefaults.insert(key, fallback);
    m_helpButtons.insert(key, help);
}

void WizardStyleStep::addStepper(QVBoxLayout *rows, const QString &label, const QString &key, qint64 fallback,
    qint64 lower, qint64 upper, qint64 step)
{
    auto *line = new QHBoxLayout;
    auto *stepper = new SettingStepper(label, lower, upper, step, m_panel);
    stepper->setObjectName(key);
    // m_steppers.value(key) is looked up only when a step happens, by which point insert() below
    // has registered the stepper.
    connect(stepper, &SettingStepper::stepped, this, [this, key, fallback, lower, upper](qint64 value) {
        m_model.setIntValue(key, value, fallback, lower, upper);
        // The stepper shows what the model holds, also when nothing changed.
        m_steppers.value(key)->setValue(m_model.intValue(key, fallback));
    });
    auto *help = HelpButton::forSettingKey(key, m_panel);
    line->addWidget(stepper, 1);
    line->addWidget(help);
    rows->addLayout(line);
    m_steppers.insert(key, stepper);
    m_stepperDefaults.insert(key, fallback);
    m_helpButtons.insert(key, help);
}

void WizardStyleStep::addNumberField(
    QVBoxLayout *rows, const QString &label, const QString &key, const QString &unit)
{
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(label, m_panel));
    line->addStretch(1);
    auto *field = new QLineEdit(m_panel);
    field->setObjectName(key);
    field->setFixedWidth(80);
    field->setAlignment(Qt::AlignRight);
    connect(field, &QLineEdit::textEdited, this, [this, key, field](const QString &text) {
        m_model.setNumericText(key, text);
        // A field emptied by the person stays empty while it is edited; anything else shows the
        // digits that were kept.
        if (!text.isEmpty() && field->text() != m_model.numericText(key))
            field->setText(m_model.numericText(key));
    });
    // When editing ends the field always matches the model, so a field left empty shows the
    // model's text again.
    connect(field, &QLineEdit::editingFinished, this, [this, key, field] {
        if (field->text() != m_model.numericText(key))
            field->setText(m_model.numericText(key));
    });
    line->addWidget(field);
    // Fields without a unit, such as the token estimate, get no unit label, and each unit label is
    // kept for restyle().
    if (!unit.isEmpty()) {
        QLabel *unitLabel = WizardLook::label(unit, 11, QFont::Normal, ColorToken::SecondaryText, m_panel);
        m_secondaryLabels.append(unitLabel);
        line->addWidget(unitLabel);
    }
    auto *help = HelpButton::forSettingKey(key, m_panel);
    line->addWidget(help);
    rows->addLayout(line);
    m_numberFields.insert(key, field);
    m_helpButtons.insert(key, help);
}

// Each of these lookups returns null for a key that was never registered.
QCheckBox *WizardStyleStep::toggle(const QString &key) const
{
    return m_toggles.value(key);
}

SettingStepper *WizardStyleStep::stepper(const QString &key) const
{
    return m_steppers.value(key);
}

QLineEdit *WizardStyleStep::numberField(const QString &key) const
{
    return m_numberFields.value(key);
}

HelpButton *WizardStyleStep::helpButton(const QString &key) const
{
    return m_helpButtons.value(key);
}

QString WizardStyleStep::currentPresetId() const
{
    // Overrides that match no preset give "custom", which refresh() compares with each card's id.
    return SessionSettingsPresets::matchingPresetId(m_model.settingsOverrides())
        .value_or(QStringLiteral("custom"));
}

WizardStyleStep::Box WizardStyleStep::box() const
{
    // isHidden() reads each box's own flag, so the answer holds before the step is on screen, and
    // the defaults box wins if both were unhidden.
    if (!m_defaultsBox->isHidden())
        return Box::Defaults;
    return m_diffBox->isHidden() ? Box::None : Box::Differences;
}

QStringList WizardStyleStep::differenceRows() const
{
    QStringList rows;
    // Each direct child row becomes "label|default|current"; for example, a row showing A, 30 and
    // 50 gives "A|30|50".
    for (QWidget *row :
        m_diffBox->findChildren<QWidget *>(QStringLiteral("differenceRow"), Qt::FindDirectChildrenOnly)) {
        QStringList texts;
        for (const char *name : {"diffLabel", "diffDefault", "diffCurrent"})
            texts.append(row->findChild<QLabel *>(QString::fromLatin1(name))->text());
        rows.append(texts.join(QLatin1Char('|')));
    }
    return rows;
}

void WizardStyleStep::refresh()
{
    const QString presetId = currentPresetId();
    for (WizardChoiceCard *card : std::as_const(m_cards))
        card->setSelected(card->id() == presetId);

    // The defaults box shows for the standard preset whether or not its overrides are empty.
    const bool defaults = presetId == QLatin1String("standard") || m_model.settingsOverrides().isEmpty();
    m_defaultsBox->setVisible(defaults);
    // This must follow setVisible() above, because rebuildDifferences() hides the difference box
    // whenever the defaults box is not hidden.
    rebuildDifferences();

    {
        // The blocker keeps setChecked() from emitting toggled and writing the same value back to
        // the model.
        const QSignalBlocker blocker(m_customize);
        m_customize->setChecked(m_model.showCustomization());
    }
    // The chevron is redrawn on every refresh, which is also how it follows a scheme change.
    m_customize->setIcon(Icons::icon(
        m_model.showCustomization() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
        ColorToken::SecondaryText));
    m_panel->setVisible(m_model.showCustomization());
    if (m_userName->text() != m_model.userName())
        m_userName->setText(m_model.userName());
    // Signals are blocked per checkbox, so syncing from the model does not re-send each value as
    // an edit.
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it) {
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(m_model.boolValue(it.key(), m_toggleDefaults.value(it.key())));
    }
    for (auto it = m_steppers.cbegin(); it != m_steppers.cend(); ++it)
        it.value()->setValue(m_model.intValue(it.key(), m_stepperDefaults.value(it.key())));
    // A field is overwritten only when it differs, so a focused field being typed in keeps its
    // cursor.
    for (auto it = m_numberFields.cbegin(); it != m_numberFields.cend(); ++it) {
        // An emptied field being edited keeps its empty text until editing ends.
        if (it.value()->hasFocus() && it.value()->text().isEmpty())
            continue;
        if (it.value()->text() != m_model.numericText(it.key()))
            it.value()->setText(m_model.numericText(it.key()));
    }
}

void WizardStyleStep::rebuildDifferences()
{
    // Old rows are deleted first so each rebuild starts from the header alone; deleting a widget
    // also takes it out of the layout.
    for (QWidget *row :
        m_diffBox->findChildren<QWidget *>(QStringLiteral("differenceRow"), Qt::FindDirectChildrenOnly))
        delete row;
    const QList<SessionSettingDiff> diffs = m_model.settingDiffs();
    // While the defaults box is showing, differences reported by the model are not listed at all.
    if (!m_defaultsBox->isHidden() || diffs.isEmpty()) {
        m_diffBox->setVisible(false);
        return;
    }
    // With no matching preset the id is "custom"; if find() has nothing under that id, the symbol
    // is hidden and the header names custom settings.
    const auto preset = SessionSettingsPresets::find(currentPresetId());
    m_diffSymbol->setVisible(preset.has_value());
    if (preset) {
        WizardLook::setSymbol(
            m_diffSymbol, preset->icon, 10, ThemeColors::current(ColorToken::SecondaryText));
        m_diffHeader->setText(tr("「%1」の設定:").arg(preset->label));
    } else {
        m_diffHeader->setText(tr("カスタム設定:"));
    }
    for (const SessionSettingDiff &diff : diffs) {
        auto *row = new QWidget(m_diffBox);
        row->setObjectName(QStringLiteral("differenceRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QLabel *label = WizardLook::label(diff.label, 11, QFont::Normal, ColorToken::Text, row);
        label->setObjectName(QStringLiteral("diffLabel"));
        QLabel *before
            = WizardLook::label(diff.defaultFormatted, 11, QFont::Normal, ColorToken::SecondaryText, row);
        before->setObjectName(QStringLiteral("diffDefault"));
        // The default value is struck through, so it reads as replaced by the accent-coloured
        // current value after the arrow.
        QFont struck = before->font();
        struck.setStrikeOut(true);
        before->setFont(struck);
        QLabel *arrow = WizardLook::symbol(QStringLiteral("arrow.right"), 8, ColorToken::SecondaryText, row);
        QLabel *after = WizardLook::label(diff.currentFormatted, 11, QFont::Medium, ColorToken::Accent, row);
        after->setObjectName(QStringLiteral("diffCurrent"));
        line->addWidget(label, 1);
        line->addWidget(before);
        line->addWidget(arrow);
        line->addWidget(after);
        m_diffRows->addWidget(row);
    }
    m_diffBox->setVisible(true);
}

void WizardStyleStep::changeEvent(QEvent *event)
{
    // refresh() follows restyle() because the difference rows and the chevron take their colours
    // when created, so they must be rebuilt to follow the new scheme.
    if (ThemeColors::isSchemeChange(this, event)) {
        restyle();
        refresh();
    }
    QWidget::changeEvent(event);
}

void WizardStyleStep::restyle()
{
    WizardLook::setLabelColor(m_presetCaption, ThemeColors::current(ColorToken::SecondaryText));
    WizardLook::setSymbol(
        m_defaultsSymbol, QStringLiteral("checkmark.circle"), 12, ThemeColors::current(ColorToken::Green));
    WizardLook::setLabelColor(m_defaultsText, ThemeColors::current(ColorToken::SecondaryText));
    WizardLook::setLabelColor(m_diffHeader, ThemeColors::current(ColorToken::SecondaryText));
    // Section headers and unit labels were collected as they were built, so each one is recoloured
    // here.
    for (QLabel *label : std::as_const(m_sectionHeaders))
        WizardLook::setLabelColor(label, ThemeColors::current(ColorToken::SecondaryText));
    for (QLabel *label : std::as_const(m_secondaryLabels))
        WizardLook::setLabelColor(label, ThemeColors::current(ColorToken::SecondaryText));
    // The boxes are styled by object name, so the tint and border stay on each box and do not
    // reach the rows inside.
    m_defaultsBox->setStyleSheet(QStringLiteral("QWidget#defaultsBox { background: %1; border-radius: 8px; }")
                                     .arg(WizardLook::css(WizardLook::color(ColorToken::Green, 0.05))));
    m_diffBox->setStyleSheet(
        QStringLiteral("QWidget#differenceBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(WizardLook::css(WizardLook::color(ColorToken::Accent, 0.04)),
                WizardLook::css(WizardLook::color(ColorToken::Accent, 0.15))));
}
