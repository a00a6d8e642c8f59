#include "ui/common/HelpButton.h"

#include "model/SettingHelpTexts.h"
#include "ui/common/Icons.h"
#include "ui/common/PopoverHost.h"

#include <QLabel>

namespace {

// A press that closed the popover and then lands on the button arrives within this time.
constexpr qint64 kReopenGuardMs = 250;

} // namespace

HelpButton::HelpButton(const QString &text, const Look &look, QWidget *parent)
    : QToolButton(parent)
    , m_text(text)
    , m_look(look)
{
    setObjectName(QStringLiteral("helpButton"));
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(look.iconSize, look.iconSize));
    setAccessibleName(tr("ヘルプ"));
    // The token is resolved at paint time, so the icon follows a theme switch.
    setIcon(Icons::icon(QStringLiteral("questionmark.circle"), look.iconColour));
    if (!hasHelp())
        setVisible(false);
    connect(this, &QToolButton::clicked, this, &HelpButton::toggle);
}

HelpButton *HelpButton::forSettingKey(const QString &key, QWidget *parent)
{
    return new HelpButton(SettingHelpTexts::find(key).value_or(QString()), sessionLook(), parent);
}

bool HelpButton::isPresented() const
{
    return !m_popover.isNull();
}

PopoverHost *HelpButton::popover() const
{
    return m_popover.data();
}

void HelpButton::toggle()
{
    if (!isPresented() && m_closedAt.isValid() && m_closedAt.elapsed() < kReopenGuardMs && underMouse()) {
        m_closedAt.invalidate();
        return;
    }
    setPresented(!isPresented());
}

void HelpButton::setPresented(bool presented)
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
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = text->font();
    font.setPixelSize(m_look.textPixelSize);
    text->setFont(font);
    // With the host's own margin, the popover's padding.
    const int inner = qMax(0, m_look.padding - PopoverHost::kMargin);
    text->setContentsMargins(inner, inner, inner, inner);
    auto *host = new PopoverHost(text, this);
    // Wraps at the maximum width (the host's margin and frame included); a short text keeps its
    // natural width. The height always follows the wrapped text.
    const int maxLabelWidth = m_look.maxWidth - 2 * (PopoverHost::kMargin + host->frameWidth());
    const int natural = QFontMetrics(font).horizontalAdvance(m_text) + 2 * inner + 1;
    text->setFixedWidth(qMin(natural, maxLabelWidth));
    text->setMinimumHeight(text->heightForWidth(text->width()));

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
