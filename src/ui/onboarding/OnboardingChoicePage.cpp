/*
 * Offers the two onboarding paths as a pair of interactive cards side by side under a title. Each
 * card's clicked signal is forwarded to manualChosen or quickStartChosen; the page keeps no other
 * state.
 */
#include "ui/onboarding/OnboardingChoicePage.h"

#include "ui/common/ClampedLabel.h"
#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"
#include "ui/onboarding/OnboardingCard.h"
#include "ui/onboarding/OnboardingLook.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace OnboardingLook;

namespace {

// One card tinted by `colour`: a 6% fill and a 30% border, a 36-pixel symbol centred in a 40-pixel
// band, the title, and a description clamped to three lines. The stretch at the bottom keeps the
// texts at the top when the two cards differ in height.
OnboardingCard *choiceCard(const QString &symbol, const QString &title, const QString &description,
    ColorToken colour, QWidget *parent)
{
    OnboardingCard::Look look;
    look.fill = colour;
    look.fillOpacity = 0.06;
    look.border = colour;
    look.borderOpacity = 0.3;
    look.radius = 12;
    auto *card = new OnboardingCard(look, true, parent);
    card->setAccessibleName(title);
    // Both cards share the row equally, whatever their texts need.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *frame = new QWidget(card);
    // The fixed band height puts both cards' titles at the same height, whatever the symbol's own
    // height.
    frame->setFixedHeight(40);
    auto *centre = new QHBoxLayout(frame);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new SymbolView(symbol, 36, colour, frame), 0, Qt::AlignCenter);
    column->addWidget(frame);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(centredLabel(title, ColorToken::Text, kHeadline, QFont::DemiBold, card));
    auto *summary = new ClampedLabel(description, ColorToken::SecondaryText, 3, card);
    QFont small = summary->font();
    small.setPixelSize(kCaption);
    summary->setFont(small);
    summary->setAlignment(Qt::AlignHCenter);
    texts->addWidget(summary);
    column->addLayout(texts);
    column->addStretch(1);
    return card;
}

} // namespace

OnboardingChoicePage::OnboardingChoicePage(QWidget *parent)
    : OnboardingPage(QStringLiteral("choicePage"), 24, parent)
{
    // Content goes into the column that OnboardingPage provides.
    QVBoxLayout *column = this->column();
    column->addSpacing(12);
    addCentred(column, label(tr("セットアップ方法を選択"), ColorToken::Text, kTitle2, QFont::Bold, this));

    auto *cards = new QHBoxLayout;
    cards->setSpacing(16);
    m_manual = choiceCard(QStringLiteral("wrench.and.screwdriver"), tr("自分で設定する"),
        tr("エージェントの名前・性格・アバターを自由にカスタマイズ"), ColorToken::Orange, this);
    m_manual->setObjectName(QStringLiteral("manualCard"));
    m_quickStart = choiceCard(QStringLiteral("bolt.fill"), tr("すぐに始める"),
        tr("3体のエージェントとセッションを自動で作成してすぐにチャット開始"), ColorToken::Blue, this);
    m_quickStart->setObjectName(QStringLiteral("quickStartCard"));
    // Equal stretch factors together with the Ignored width policy split the row in half.
    cards->addWidget(m_manual, 1);
    cards->addWidget(m_quickStart, 1);
    column->addLayout(cards);
    // The stretch holds the title and the cards at the top of the page.
    column->addStretch(1);

    // The page only relays the choice and does not act on it itself.
    connect(m_manual, &QAbstractButton::clicked, this, &OnboardingChoicePage::manualChosen);
    connect(m_quickStart, &QAbstractButton::clicked, this, &OnboardingChoicePage::quickStartChosen);
}
