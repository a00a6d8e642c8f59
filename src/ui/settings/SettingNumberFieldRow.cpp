#include "ui/settings/SettingNumberFieldRow.h"

#include "model/DefaultSettings.h"
#include "ui/common/HelpButton.h"
#include "ui/common/NumericText.h"
#include "ui/common/ToneLabel.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsViewModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>

SettingNumberFieldRow::SettingNumberFieldRow(SettingsViewModel &model, const QString &key,
    const QString &label, const QString &help, const QString &unit, QWidget *parent)
    : SettingRow(model, key, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *text = new QLabel(label, this);
    text->setObjectName(QStringLiteral("label"));
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text);
    m_help = new HelpButton(help, HelpButton::settingsWindowLook(), this);
    row->addWidget(m_help);
    row->addStretch(1);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("numberField"));
    m_field->setFixedWidth(SettingsStyle::kNumberFieldWidth);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setPlaceholderText(DefaultSettings::value(key).value_or(QString()));
    m_field->setAccessibleName(label);
    row->addWidget(m_field);
    m_unit = new ToneLabel(unit, ColorToken::SecondaryText, SettingsStyle::kCaptionPixelSize, this);
    m_unit->setObjectName(QStringLiteral("unit"));
    m_unit->setVisible(!unit.isEmpty());
    row->addWidget(m_unit);

    // textEdited: typing, pasting and deleting only, never a refresh from the view model.
    connect(m_field, &QLineEdit::textEdited, this, &SettingNumberFieldRow::edited);
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        m_field->setModified(false);
        refresh();
    });
    refresh();
}

void SettingNumberFieldRow::refresh()
{
    // A field emptied while being edited keeps its empty text until editing ends.
    if (m_writing || (m_field->hasFocus() && m_field->isModified() && m_field->text().isEmpty()))
        return;
    const QSignalBlocker blocker(m_field);
    const QString stored = model().value(key());
    if (m_field->text() != stored)
        m_field->setText(stored);
    m_shown = stored;
}

void SettingNumberFieldRow::edited(const QString &text)
{
    const QString digits = NumericText::asciiDigits(text);
    const int cursor = int(NumericText::asciiDigits(text.left(m_field->cursorPosition())).size());
    if (digits.isEmpty()) {
        // Nothing to store; the field shows what is left of the digits, which is nothing.
        const QSignalBlocker blocker(m_field);
        m_field->setText(QString());
        m_field->setModified(true);
        m_shown.clear();
        return;
    }
    if (digits == m_shown) {
        // Only characters that are dropped were typed: nothing changed, nothing to write.
        const QSignalBlocker blocker(m_field);
        m_field->setText(digits);
        m_field->setCursorPosition(cursor);
        return;
    }
    m_writing = true;
    model().setNumericText(key(), digits);
    m_writing = false;
    // What was stored, or the stored value again when the write failed.
    const QSignalBlocker blocker(m_field);
    const QString stored = model().value(key());
    m_field->setText(stored);
    m_field->setCursorPosition(stored == digits ? cursor : int(stored.size()));
    m_shown = stored;
}
