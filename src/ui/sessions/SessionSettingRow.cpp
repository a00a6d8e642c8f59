/*
 * Builds one settings row whose control depends on the spec's kind and keeps that control in step
 * with the view model. Each user edit calls setValue or removeOverride on the model, and refresh
 * then reads back the effective value and the override state, so the control shows what was stored
 * rather than what was typed or clicked. Toggles and number fields listen only to signals the user
 * causes, and refresh blocks their signals, so showing a value never writes one back.
 */
#include "ui/sessions/SessionSettingRow.h"

#include "ui/common/HelpButton.h"
#include "ui/common/Icons.h"
#include "ui/common/NumericText.h"
#include "ui/common/SettingStepper.h"
#include "ui/common/ThemeColors.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

constexpr int kResetIconSize = 10;
constexpr int kFieldWidth = 80;

} // namespace

SessionSettingRow::SessionSettingRow(const Spec &spec, SessionSettingsViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_spec(spec)
    , m_model(model)
{
    setObjectName(spec.key);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);

    switch (spec.kind) {
    case Kind::Toggle:
        m_toggle = new QCheckBox(spec.label, this);
        m_toggle->setObjectName(QStringLiteral("toggle"));
        line->addWidget(m_toggle);
        // clicked fires only for user clicks, not for setChecked in refresh. Values are stored as
        // the strings true and false.
        connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
            m_model.setValue(on ? QStringLiteral("true") : QStringLiteral("false"), m_spec.key);
            refresh();
        });
        break;
    case Kind::Stepper:
        m_stepper = new SettingStepper(spec.label, spec.minimum, spec.maximum, 1, this);
        m_stepper->setObjectName(QStringLiteral("stepper"));
        line->addWidget(m_stepper, 1);
        connect(m_stepper, &SettingStepper::stepped, this, [this](qint64 value) {
            m_model.setValue(QString::number(value), m_spec.key);
            refresh();
        });
        break;
    case Kind::Number: {
        auto *label = new QLabel(spec.label, this);
        label->setObjectName(QStringLiteral("label"));
        line->addWidget(label);
        line->addStretch(1);
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("numberField"));
        // A fixed width, together with the fixed unit width, makes the fields line up across rows.
        m_field->setFixedWidth(kFieldWidth);
        m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_field->setAccessibleName(spec.label);
        line->addWidget(m_field);
        m_unit = new QLabel(spec.unit, this);
        m_unit->setObjectName(QStringLiteral("unit"));
        QFont caption = m_unit->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        m_unit->setFont(caption);
        QPalette palette = m_unit->palette();
        palette.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
        m_unit->setPalette(palette);
        // One width for every unit, an empty one too, so that the fields line up.
        m_unit->setFixedWidth(QFontMetrics(caption).horizontalAdvance(QStringLiteral("文字")));
        line->addWidget(m_unit);
        // textEdited, unlike textChanged, comes only from typing, so refresh's setText does not
        // come back into numberEdited.
        connect(m_field, &QLineEdit::textEdited, this, &SessionSettingRow::numberEdited);
        // An emptied or abandoned field shows the stored value again.
        connect(m_field, &QLineEdit::editingFinished, this, [this] {
            // Clearing the modified flag first lets refresh overwrite the field even though it may
            // still have focus.
            m_field->setModified(false);
            refresh();
        });
        break;
    }
    }

    m_reset = new QToolButton(this);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    m_reset->setAutoRaise(true);
    m_reset->setIcon(Icons::icon(QStringLiteral("arrow.uturn.backward"), ColorToken::Orange));
    m_reset->setIconSize(QSize(kResetIconSize, kResetIconSize));
    m_reset->setToolTip(tr("デフォルトに戻す"));
    m_reset->setAccessibleName(tr("デフォルトに戻す"));
    // Hidden, it keeps its place so that the row does not shift when it appears.
    QSizePolicy keepPlace = m_reset->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_reset->setSizePolicy(keepPlace);
    connect(m_reset, &QToolButton::clicked, this, [this] {
        // Without the override the key falls back to the inherited value; refresh then shows that
        // value and hides this button.
        m_model.removeOverride(m_spec.key);
        refresh();
    });
    line->addWidget(m_reset);
    // Toggles get a trailing stretch so the reset button sits right after the checkbox. Number
    // rows already stretch before their field, and steppers take the stretch themselves.
    if (spec.kind == Kind::Toggle)
        line->addStretch(1);

    row->addLayout(line, 1);
    m_help = HelpButton::forSettingKey(spec.key, this);
    row->addWidget(m_help);

    // The first fill uses whatever the model holds at construction time.
    refresh();
}

bool SessionSettingRow::isOverridden() const
{
    return m_model.sessionOverrides().contains(m_spec.key);
}

void SessionSettingRow::refresh()
{
    switch (m_spec.kind) {
    case Kind::Toggle: {
        const QSignalBlocker blocker(m_toggle);
        // Any effective value other than exactly true shows as unchecked.
        m_toggle->setChecked(m_model.effectiveValue(m_spec.key) == QLatin1String("true"));
        break;
    }
    case Kind::Stepper:
        m_stepper->setValue(m_model.intValue(m_spec.key));
        break;
    case Kind::Number:
        // A focused field holding typed changes is left alone, so a refresh caused elsewhere does
        // not replace the user's input in the middle of an edit.
        if (!m_field->hasFocus() || !m_field->isModified()) {
            const QSignalBlocker blocker(m_field);
            m_field->setText(m_model.effectiveValue(m_spec.key));
            m_field->setModified(false);
        }
        break;
    }
    const bool overridden = isOverridden();
    // Shown and enabled only while the model holds a session override for this key.
    m_reset->setVisible(overridden);
    m_reset->setEnabled(overridden);
}

void SessionSettingRow::numberEdited(const QString &text)
{
    // Only decimal digits survive, as ASCII; the field shows at once what will be stored.
    const QString digits = NumericText::asciiDigits(text);
    if (digits != text) {
        // The cursor goes to the number of digits that stood before it. Typing a letter after "12"
        // gives "12a" with the cursor at 3; "12a" keeps two digits, so the cursor returns to 2
        // once the text becomes "12".
        const int cursor = NumericText::asciiDigits(text.left(m_field->cursorPosition())).size();
        m_field->setText(digits);
        m_field->setCursorPosition(cursor);
    }
    // An empty field writes nothing; the stored value comes back when editing finishes.
    if (digits.isEmpty())
        return;
    m_model.setValue(digits, m_spec.key);
    refresh();
}
