/*
 * Lays out a LabelWithHelp that shows the value, beside two stacked, auto-repeating arrow buttons.
 * The buttons and the Up and Down keys go through stepBy, which adds the step with saturation,
 * clamps and emits stepped. setValue stores a value unclamped. Both paths end in refresh, which
 * updates the shown text, the arrows' enabled states and the accessible description.
 */
#include "ui/common/SettingStepper.h"

#include "ui/common/Icons.h"
#include "ui/common/LabelWithHelp.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr int kArrowSize = 9;

QToolButton *arrowButton(const QString &symbol, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(Icons::icon(symbol));
    button->setIconSize(QSize(kArrowSize, kArrowSize));
    button->setFixedSize(20, 12);
    // Auto-repeat keeps stepping while a button is held. NoFocus keeps the focus on the stepper
    // itself, where keyPressEvent handles the arrow keys.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// value + delta without overflowing: the bounds are small, but a stored value can be anything
// that parses.
qint64 saturatingAdd(qint64 value, qint64 delta)
{
    qint64 result = 0;
    // The builtin returns true on overflow. The result then saturates toward the delta's sign, so
    // the maximum plus 1 stays at the maximum, and clamp brings it back within the bounds.
    if (__builtin_add_overflow(value, delta, &result))
        return delta > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

} // namespace

SettingStepper::SettingStepper(
    const QString &label, qint64 minimum, qint64 maximum, qint64 step, QWidget *parent)
    : SettingStepper(label, QString(), minimum, maximum, step, parent)
{
}

SettingStepper::SettingStepper(
    const QString &label, const QString &help, qint64 minimum, qint64 maximum, qint64 step, QWidget *parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
{
    // StrongFocus lets the stepper take focus by Tab and by click, which the arrow-key handling
    // needs.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_label = new LabelWithHelp(label, help, HelpButton::settingsWindowLook(), this);
    row->addWidget(m_label, 1);

    auto *arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    m_up = arrowButton(QStringLiteral("chevron.up"), QStringLiteral("up"), this);
    m_up->setToolTip(tr("増やす"));
    m_down = arrowButton(QStringLiteral("chevron.down"), QStringLiteral("down"), this);
    m_down->setToolTip(tr("減らす"));
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    row->addLayout(arrows);

    connect(m_up, &QToolButton::clicked, this, &SettingStepper::stepUp);
    connect(m_down, &QToolButton::clicked, this, &SettingStepper::stepDown);

    refresh();
}

qint64 SettingStepper::clamp(qint64 value, qint64 minimum, qint64 maximum)
{
    // The maximum is applied first, so when the minimum exceeds the maximum the minimum wins:
    // clamp(5, 10, 1) gives 1, then 10.
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return value;
}

QString SettingStepper::valueText() const
{
    return m_label->valueText();
}

void SettingStepper::setValue(qint64 value)
{
    m_value = value;
    refresh();
}

void SettingStepper::stepUp()
{
    stepBy(m_step);
}

void SettingStepper::stepDown()
{
    stepBy(-m_step);
}

void SettingStepper::stepBy(qint64 delta)
{
    // Example: value 9, maximum 10, step 5. Stepping up gives 14, which is clamped to 10, and 10
    // is emitted.
    m_value = clamp(saturatingAdd(m_value, delta), m_minimum, m_maximum);
    refresh();
    // The signal comes after refresh, so a listener that reads valueText sees the new text.
    Q_EMIT stepped(m_value);
}

void SettingStepper::refresh()
{
    m_label->setValue(QString::number(m_value));
    // A value beyond a bound can still step back inside; one at the bound has nowhere to go.
    m_up->setEnabled(m_value < m_maximum);
    m_down->setEnabled(m_value > m_minimum);
    // The accessible description follows the shown text, so assistive tools read the value along
    // with the label's name.
    setAccessibleDescription(m_label->valueText());
}

void SettingStepper::keyPressEvent(QKeyEvent *event)
{
    // Both keys check their button's enabled state, so they stop at the same bounds as the
    // buttons. Any other key goes to QWidget.
    if (event->key() == Qt::Key_Up && m_up->isEnabled()) {
        stepUp();
        return;
    }
    if (event->key() == Qt::Key_Down && m_down->isEnabled()) {
        stepDown();
        return;
    }
    QWidget::keyPressEvent(event);
}
