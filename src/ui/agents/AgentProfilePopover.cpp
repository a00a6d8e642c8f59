#include "ui/agents/AgentProfilePopover.h"

#include "connectors/CLIDetector.h"
#include "ui/common/ThemeColors.h"

#include <QLabel>
#include <QVBoxLayout>

AgentProfilePopover::AgentProfilePopover(Agent agent, QWidget *parent)
    : QWidget(parent)
    , m_agent(std::move(agent))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);
    const auto addLine = [&](const QString &text, int pixelSize, QFont::Weight weight, ColorToken token) {
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ThemeColors::current(token));
        label->setPalette(palette);
        layout->addWidget(label);
    };
    addLine(m_agent.name, 15, QFont::DemiBold, ColorToken::Text);
    addLine(CLIDetector::displayName(m_agent.connector), 12, QFont::Normal, ColorToken::SecondaryText);
    addLine(m_agent.personaDisplayName(), 12, QFont::Normal, ColorToken::SecondaryText);
}
