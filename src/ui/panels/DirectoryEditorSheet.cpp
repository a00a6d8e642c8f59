/*
 * Window-modal sheet for editing one additional directory entry: the folder name and abbreviated
 * path are shown read-only, while the label and the read-only flag can be changed. Save emits
 * saved with the edited entry and leaves the sheet open, so the receiver decides when to close it.
 * The close button, Cancel and every other path through reject() emit dismissed at most once, then
 * close the dialog. The path never changes, because editedEntry() copies it from the entry given
 * at construction. Text colours come from restyle(), which runs again on each colour-scheme
 * change.
 */
#include "ui/panels/DirectoryEditorSheet.h"
#include "ui/common/ThemeColors.h"

#include "common/PathText.h"
#include "common/Text.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/common/ViewParts.h"
#include "ui/panels/AdditionalDirectoryCard.h"
#include "ui/panels/SymbolTile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

DirectoryEditorSheet::DirectoryEditorSheet(const AdditionalDirectoryEntry &entry, QWidget *parent)
    : QDialog(parent)
    , m_entry(entry)
{
    setObjectName(QStringLiteral("directoryEditorSheet"));
    setWindowTitle(tr("ディレクトリ設定"));
    // Window modality blocks input only to the parent's window chain, not to the whole
    // application.
    setWindowModality(Qt::WindowModal);
    // Only the width is fixed; the height follows the layout's contents.
    setFixedWidth(kWidth);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 12);
    auto *heading = new QLabel(tr("ディレクトリ設定"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(ChatStyle::font(13, QFont::Bold));
    header->addWidget(heading);
    header->addStretch(1);
    QToolButton *close = ViewParts::closeButton(this);
    connect(close, &QToolButton::clicked, this, &DirectoryEditorSheet::reject);
    header->addWidget(close);
    stack->addLayout(header);
    stack->addWidget(ViewParts::divider(this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(16);
    auto *summary = new QHBoxLayout;
    summary->setSpacing(10);
    summary->addWidget(new SymbolTile(QStringLiteral("folder.fill"), ColorToken::Blue, 36, 8, 16, this));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    // Derived from the path, not the label, so the folder is named here even when a label is set.
    auto *folder = new ElidedLabel(PathText::lastPathComponent(entry.path), this);
    folder->setObjectName(QStringLiteral("folderName"));
    folder->setFont(ChatStyle::font(13, QFont::DemiBold));
    names->addWidget(folder);
    auto *path = new ElidedLabel(AdditionalDirectoryCard::displayPath(entry.path), Qt::ElideMiddle, this);
    path->setObjectName(QStringLiteral("path"));
    path->setFont(ChatStyle::monospace(11));
    names->addWidget(path);
    summary->addLayout(names, 1);
    body->addLayout(summary);
    body->addWidget(ViewParts::divider(this));

    auto *labelGroup = new QVBoxLayout;
    labelGroup->setSpacing(4);
    auto *caption = new QLabel(tr("ラベル"), this);
    caption->setObjectName(QStringLiteral("labelCaption"));
    caption->setFont(ChatStyle::font(12, QFont::Medium));
    labelGroup->addWidget(caption);
    // Starts from the stored label as it is; trimming happens only when the edited entry is built.
    m_label = new QLineEdit(entry.label, this);
    m_label->setObjectName(QStringLiteral("labelField"));
    m_label->setPlaceholderText(tr("例: API仕様書、デザインデータ"));
    m_label->setFont(ChatStyle::font(13));
    labelGroup->addWidget(m_label);
    auto *help
        = new QLabel(tr("エージェントのシステムプロンプトに表示され、ディレクトリの用途を伝えます"), this);
    help->setObjectName(QStringLiteral("labelHelp"));
    help->setFont(ChatStyle::font(11));
    help->setWordWrap(true);
    labelGroup->addWidget(help);
    body->addLayout(labelGroup);

    auto *toggleRow = new QHBoxLayout;
    auto *toggleText = new QVBoxLayout;
    toggleText->setSpacing(2);
    auto *toggleTitle = new QLabel(tr("読み取り専用"), this);
    toggleTitle->setObjectName(QStringLiteral("readOnlyTitle"));
    toggleTitle->setFont(ChatStyle::font(13, QFont::Medium));
    toggleText->addWidget(toggleTitle);
    auto *toggleHelp = new QLabel(tr("エージェントにファイルの変更・削除を禁止します"), this);
    toggleHelp->setObjectName(QStringLiteral("readOnlyHelp"));
    toggleHelp->setFont(ChatStyle::font(11));
    toggleHelp->setWordWrap(true);
    toggleText->addWidget(toggleHelp);
    toggleRow->addLayout(toggleText, 1);
    m_readOnly = new ToggleSwitch(this);
    m_readOnly->setObjectName(QStringLiteral("readOnlySwitch"));
    m_readOnly->setChecked(entry.readOnly);
    m_readOnly->setAccessibleName(tr("読み取り専用"));
    toggleRow->addWidget(m_readOnly, 0, Qt::AlignVCenter);
    body->addLayout(toggleRow);
    stack->addLayout(body);
    stack->addWidget(ViewParts::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 12);
    footer->addStretch(1);
    m_cancel = new QPushButton(tr("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // With Cancel not auto-default and Save the default, pressing Enter in the label field
    // triggers Save.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &DirectoryEditorSheet::reject);
    footer->addWidget(m_cancel);
    m_save = new QPushButton(tr("保存"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &DirectoryEditorSheet::save);
    footer->addWidget(m_save);
    stack->addLayout(footer);
    restyle();
}

AdditionalDirectoryEntry DirectoryEditorSheet::editedEntry() const
{
    // The label goes through Text::trimmed; if that leaves it empty,
    // AdditionalDirectoryCard::title falls back to the folder's name.
    return {m_entry.path, Text::trimmed(m_label->text()), m_readOnly->isChecked()};
}

void DirectoryEditorSheet::save()
{
    // Only emits; neither accept() nor close() is called here.
    Q_EMIT saved(editedEntry());
}

// Reached from the close button, Cancel and Escape. m_dismissed is never reset, so dismissed fires
// once for the sheet's lifetime, even if reject() runs again or the sheet is shown again.
void DirectoryEditorSheet::reject()
{
    if (!m_dismissed) {
        m_dismissed = true;
        Q_EMIT dismissed();
    }
    QDialog::reject();
}

void DirectoryEditorSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Called after the base handler on every show, so typing goes straight into the label field.
    m_label->setFocus(Qt::OtherFocusReason);
}

void DirectoryEditorSheet::restyle()
{
    // Looks up widgets by object name, searching all descendants; a name that matches nothing is
    // skipped. Widgets not listed keep their default text colour.
    const auto colour = [this](const char *name, ColorToken token) {
        if (auto *widget = findChild<QWidget *>(QLatin1String(name)))
            ChatStyle::setTextColor(widget, ChatStyle::color(token));
    };
    colour("labelCaption", ColorToken::SecondaryText);
    colour("labelHelp", ColorToken::TertiaryText);
    colour("readOnlyHelp", ColorToken::SecondaryText);
    colour("path", ColorToken::SecondaryText);
    m_save->setStyleSheet(ViewParts::prominentButtonStyle());
}

void DirectoryEditorSheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Only a scheme change, as ThemeColors reports it, restyles; the base handler runs first.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
}
