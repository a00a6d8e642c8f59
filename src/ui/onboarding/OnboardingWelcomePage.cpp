/*
 * Builds the greeting screen. It has a gradient symbol, a title and subtitle, and a block with the
 * user-name field and a hint, all centred in the page's column. The name field and the view
 * model's userName are bound both ways: each edit is written to the view model, and a change from
 * the view model is written back only when it differs. The field takes keyboard focus whenever the
 * page is shown.
 */
#include "ui/onboarding/OnboardingWelcomePage.h"

#include "ui/common/SymbolView.h"
#include "ui/common/ToneLabel.h"
#include "ui/onboarding/OnboardingLook.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace OnboardingLook;

OnboardingWelcomePage::OnboardingWelcomePage(OnboardingWizardViewModel &vm, QWidget *parent)
    : OnboardingPage(QStringLiteral("welcomePage"), 24, parent)
    , m_vm(vm)
{
    QVBoxLayout *column = this->column();
    column->addSpacing(20);

    auto *symbol
        = new SymbolView(QStringLiteral("bubble.left.and.bubble.right.fill"), 56, ColorToken::Blue, this);
    symbol->setGradient(ColorToken::Blue, ColorToken::Purple);
    addCentred(column, symbol);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(8);
    auto *title = centredLabel(tr("Colloquin へようこそ"), ColorToken::Text, kTitle, QFont::Bold, this);
    title->setObjectName(QStringLiteral("title"));
    titles->addWidget(title);
    titles->addWidget(centredLabel(tr("AIエージェントたちとグループチャットを楽しみましょう"),
        ColorToken::SecondaryText, kBody, QFont::Normal, this));
    column->addLayout(titles);

    auto *block = new QWidget(this);
    // Maximum and minimum width are both kFieldWidth, so the block is exactly 300 wide.
    block->setMaximumWidth(kFieldWidth);
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(
        label(tr("あなたのお名前を教えてください"), ColorToken::Text, kSubheadline, QFont::Medium, block));
    m_name = new QLineEdit(block);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(tr("名前を入力"));
    // Starts from the stored name, so going back to this step shows what was typed.
    m_name->setText(m_vm.userName());
    stack->addWidget(m_name);
    auto *hint = label(tr("エージェントがあなたを呼ぶときに使います"), ColorToken::TertiaryText, kCaption,
        QFont::Normal, block);
    hint->setWordWrap(true);
    stack->addWidget(hint);
    block->setMinimumWidth(kFieldWidth);
    addCentred(column, block);
    column->addStretch(1);

    // Text is passed on untrimmed. Trimming happens in canProceed and completeOnboarding.
    connect(m_name, &QLineEdit::textChanged, &m_vm, &OnboardingWizardViewModel::setUserName);
    connect(&m_vm, &OnboardingWizardViewModel::userNameChanged, this, [this] {
        // The comparison stops the field's own edit from being written back, which would reset the
        // cursor and emit textChanged again.
        if (m_name->text() != m_vm.userName())
            m_name->setText(m_vm.userName());
    });
}

void OnboardingWelcomePage::showEvent(QShowEvent *event)
{
    // The base handler runs first, then focus goes to the field each time the page appears, not
    // only the first time.
    QWidget::showEvent(event);
    m_name->setFocus();
}
