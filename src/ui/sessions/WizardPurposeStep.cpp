/*
 * Builds the wizard's first step: a two-column grid of choice cards, one per SessionPurpose, and a
 * block for a custom instruction. A card click or typing in the editor only writes to the view
 * model. The selected card, the visibility of the custom block and the visibility of its hint are
 * all set in refresh(), which nothing in this class calls after an edit. restyle() sets the
 * colours at construction and again on a scheme change.
 */
#include "ui/sessions/WizardPurposeStep.h"
#include "ui/common/ThemeColors.h"

#include "common/Text.h"
#include "ui/sessions/SessionCreationWizardViewModel.h"
#include "ui/sessions/WizardChoiceCard.h"
#include "ui/sessions/WizardLook.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

WizardPurposeStep::WizardPurposeStep(SessionCreationWizardViewModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("purposeStep"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto *heading = new QLabel(tr("どんなセッションにしますか？"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(WizardLook::font(font(), 13, QFont::DemiBold));
    stack->addWidget(heading);

    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    const QList<SessionPurpose> &purposes = SessionPurpose::allCases();
    // Cards fill the grid row by row: index 3 lands at row 1, column 1, and an odd count leaves
    // the last row with a single card in column 0.
    for (int index = 0; index < purposes.size(); ++index) {
        const SessionPurpose purpose = purposes.at(index);
        auto *card = new WizardChoiceCard(
            purpose.rawValue(), purpose.icon(), purpose.displayName(), purpose.summary(), this);
        // The lambda keeps its own copy of the purpose, so each card selects the purpose it was
        // built for.
        connect(
            card, &WizardChoiceCard::clicked, this, [this, purpose] { m_model.setSelectedPurpose(purpose); });
        grid->addWidget(card, index / 2, index % 2);
        m_cards.append(card);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);

    m_customBlock = new QFrame(this);
    m_customBlock->setObjectName(QStringLiteral("customBlock"));
    auto *block = new QVBoxLayout(m_customBlock);
    block->setContentsMargins(10, 10, 10, 10);
    block->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    m_customSymbol = WizardLook::symbol(
        QStringLiteral("square.and.pencil"), 10, ColorToken::TertiaryText, m_customBlock);
    m_customHeader = WizardLook::label(
        tr("カスタムシステムプロンプト:"), 10, QFont::Medium, ColorToken::TertiaryText, m_customBlock);
    header->addWidget(m_customSymbol);
    header->addWidget(m_customHeader);
    header->addStretch(1);
    block->addLayout(header);
    m_instruction = new QPlainTextEdit(m_customBlock);
    m_instruction->setObjectName(QStringLiteral("instructionEditor"));
    m_instruction->setFont(WizardLook::font(font(), 11));
    // The editor stays between 80 and 120 px high, whatever its text.
    m_instruction->setMinimumHeight(80);
    m_instruction->setMaximumHeight(120);
    m_instruction->setTabChangesFocus(true);
    block->addWidget(m_instruction);
    m_hint = WizardLook::label(
        tr("セッションの目的や指示を入力してください"), 10, QFont::Normal, ColorToken::Orange, m_customBlock);
    m_hint->setObjectName(QStringLiteral("customHint"));
    block->addWidget(m_hint);
    stack->addWidget(m_customBlock);
    stack->addStretch(1);

    // textChanged also fires when refresh() calls setPlainText(), which writes the same text back
    // to the model.
    connect(m_instruction, &QPlainTextEdit::textChanged, this,
        [this] { m_model.setCustomSystemInstruction(m_instruction->toPlainText()); });
    restyle();
    refresh();
}

void WizardPurposeStep::refresh()
{
    // Cards are compared by raw value with the selected purpose, so the card built from that
    // purpose is the one marked.
    for (WizardChoiceCard *card : std::as_const(m_cards))
        card->setSelected(card->id() == m_model.selectedPurpose().rawValue());
    m_customBlock->setVisible(m_model.selectedPurpose() == SessionPurpose::Custom);
    // The text is replaced only when it differs, so the cursor stays put while the person types,
    // since their edits have already reached the model.
    if (m_instruction->toPlainText() != m_model.customSystemInstruction())
        m_instruction->setPlainText(m_model.customSystemInstruction());
    // The hint follows the model, not the editor, and trimming makes a whitespace-only instruction
    // count as blank.
    m_hint->setVisible(Text::trimmed(m_model.customSystemInstruction()).isEmpty());
}

void WizardPurposeStep::changeEvent(QEvent *event)
{
    // Only colours depend on the scheme in this step, so no refresh() follows.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QWidget::changeEvent(event);
}

void WizardPurposeStep::restyle()
{
    // The object-name selectors keep the tinted fill and border on the block and the editor, and
    // away from the header and hint inside.
    m_customBlock->setStyleSheet(
        QStringLiteral("QFrame#customBlock { background: %1; border: 1px solid %2; "
                       "border-radius: 8px; }"
                       "QPlainTextEdit#instructionEditor { background: %3; border: 1px "
                       "solid %4; border-radius: 6px; padding: 6px; }")
            .arg(WizardLook::css(WizardLook::color(ColorToken::Accent, 0.04)),
                WizardLook::css(WizardLook::color(ColorToken::Accent, 0.15)),
                WizardLook::css(WizardLook::color(ColorToken::SecondaryText, 0.06)),
                WizardLook::css(WizardLook::color(ColorToken::SecondaryText, 0.15))));
    WizardLook::setSymbol(m_customSymbol, QStringLiteral("square.and.pencil"), 10,
        ThemeColors::current(ColorToken::TertiaryText));
    WizardLook::setLabelColor(m_customHeader, ThemeColors::current(ColorToken::TertiaryText));
    WizardLook::setLabelColor(m_hint, ThemeColors::current(ColorToken::Orange));
}
