#include "ui/sessions/SessionSettingsHelpButton.h"

#include "model/SettingHelpTexts.h"
#include "ui/common/Icons.h"
#include "ui/common/PopoverHost.h"

#include <QLabel>

namespace {

// A press that closed the popover and then lands on the button arrives within this time.
constexpr qint64 kReopenGuardMs = 250;

} // namespace

SessionSettingsHelpButton::SessionSettingsHelpButton(const QString &helpKey, QWidget *parent)
    : QToolButton(parent)
    , m_helpKey(helpKey)
    , m_text(SettingHelpTexts::find(helpKey).value_or(QString()))
{
    setObjectName(QStringLiteral("helpButton"));
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(kIconSize, kIconSize));
    setAccessibleName(tr("ヘルプ"));
    // The token is resolved at paint time, so the icon follows a theme switch.
    setIcon(Icons::icon(QStringLiteral("questionmark.circle"), ColorToken::TertiaryText));
    if (!hasHelp())
        setVisible(false);
    connect(this, &QToolButton::clicked, this, &SessionSettingsHelpButton::toggle);
}

bool SessionSettingsHelpButton::isPresented() const
{
    return !m_popover.isNull();
}

PopoverHost *SessionSettingsHelpButton::popover() const
{
    return m_popover.data();
}

void SessionSettingsHelpButton::toggle()
{
    if (!isPresented() && m_closedAt.isValid() && m_closedAt.elapsed() < kReopenGuardMs && underMouse()) {
        m_closedAt.invalidate();
        return;
    }
    setPresented(!isPresented());
}

void SessionSettingsHelpButton::setPresented(bool presented)
{
    if (presented == isPresented() || (presented && !hasHelp()))
        return;
    if (!presented) {
        m_popover->close();
        return;
    }

    auto *text = new QLabel(m_text);
    text->setObjectName(QStringLiteral("helpText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    QFont font = text->font();
    font.setPixelSize(kTextPixelSize);
    text->setFont(font);
    text->setContentsMargins(2, 2, 2, 2); // with the host's 8 px: the popover's padding of 10
    // Wraps at the maximum width; a short text keeps its natural width. The height always
    // follows the wrapped text.
    const int natural = QFontMetrics(font).horizontalAdvance(m_text) + 4;
    text->setFixedWidth(qMin(natural, kMaxTextWidth));

    auto *host = new PopoverHost(text, this);
    host->setObjectName(QStringLiteral("helpPopover"));
    m_popover = host;
    connect(host, &PopoverHost::closed, this, [this, host] {
        host->deleteLater();
        if (m_popover == host) {
            m_popover = nullptr;
            m_closedAt.start();
            Q_EMIT presentedChanged(false);
        }
    });
    host->popUp(this);
    Q_EMIT presentedChanged(true);
}
