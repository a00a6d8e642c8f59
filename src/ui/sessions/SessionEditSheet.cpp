/*
 * Builds the modal form that edits a session's title and description, and turns its two buttons
 * into at most one callback. The constructor lays out the heading, title field, description editor
 * and buttons, wires Cancel to `reject` and Save to `save`, and keeps Save enabled only while the
 * trimmed title is non-empty. `save` and `reject` share `m_finished`, so whichever runs first
 * calls its action and any later close calls neither. `restyle` colours the field labels and the
 * editor border from the current theme, once at construction and again on each colour-scheme
 * change.
 */
#include "ui/sessions/SessionEditSheet.h"

#include "common/Text.h"
#include "ui/common/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The object name "fieldLabel" is how `restyle` finds these labels again; the font is 92% of the
// label's default size.
QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("fieldLabel"));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    return label;
}

} // namespace

SessionEditSheet::SessionEditSheet(
    const Session &session, SaveAction onSave, CancelAction onCancel, QWidget *parent)
    : QDialog(parent)
    , m_onSave(std::move(onSave))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("sessionEditSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);

    auto *heading = new QLabel(tr("セッションを編集"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setAlignment(Qt::AlignHCenter);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    stack->addWidget(heading);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    titleBlock->addWidget(fieldLabel(tr("タイトル"), this));
    m_title = new QLineEdit(session.title, this);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(tr("Session name"));
    titleBlock->addWidget(m_title);
    stack->addLayout(titleBlock);

    auto *descriptionBlock = new QVBoxLayout;
    descriptionBlock->setSpacing(4);
    descriptionBlock->addWidget(fieldLabel(tr("説明"), this));
    m_description = new QPlainTextEdit(session.description, this);
    m_description->setObjectName(QStringLiteral("descriptionEditor"));
    // Tab moves focus out of the editor instead of inserting a tab character.
    m_description->setTabChangesFocus(true);
    m_description->setMinimumHeight(80);
    m_description->setMaximumHeight(160);
    descriptionBlock->addWidget(m_description);
    stack->addLayout(descriptionBlock);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(tr("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel never becomes the default button when it takes focus, so Return keeps going to Save.
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(tr("保存"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    stack->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &SessionEditSheet::reject);
    connect(m_save, &QPushButton::clicked, this, &SessionEditSheet::save);
    // Runs once right away, so a session whose title is blank or only spaces opens with Save
    // disabled.
    auto updateSave = [this] { m_save->setEnabled(!Text::trimmed(m_title->text()).isEmpty()); };
    connect(m_title, &QLineEdit::textChanged, this, updateSave);
    updateSave();
    restyle();
}

void SessionEditSheet::save()
{
    // The shortcut can reach here while the button is disabled.
    if (!m_save->isEnabled() || m_finished)
        return;
    // Set before `accept()`, so a `reject` reached while the dialog closes returns early and never
    // calls `onCancel`.
    m_finished = true;
    // Both texts are copied before the dialog closes, and the callback runs after `accept()`, once
    // the dialog is already done.
    const QString title = m_title->text();
    const QString description = m_description->toPlainText();
    accept();
    if (m_onSave)
        m_onSave(title, description);
}

void SessionEditSheet::reject()
{
    // Already saved or cancelled: this only closes the dialog again, without a second callback.
    if (m_finished) {
        QDialog::reject();
        return;
    }
    m_finished = true;
    QDialog::reject();
    if (m_onCancel)
        m_onCancel();
}

void SessionEditSheet::changeEvent(QEvent *event)
{
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
    QDialog::changeEvent(event);
}

void SessionEditSheet::restyle()
{
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("fieldLabel"))) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ThemeColors::current(ColorToken::SecondaryText));
        label->setPalette(palette);
    }
    QColor border = ThemeColors::current(ColorToken::SecondaryText);
    // `alpha()` gives the 0.3 opacity on the 0–255 integer scale, which is the scale the style
    // sheet's rgba receives here.
    border.setAlphaF(0.3);
    m_description->setStyleSheet(
        QStringLiteral("QPlainTextEdit#descriptionEditor { border: 1px solid rgba(%1, %2, %3, %4); }")
            .arg(border.red())
            .arg(border.green())
            .arg(border.blue())
            .arg(border.alpha()));
}
