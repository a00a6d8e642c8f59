/*
 * Builds the row for one additional directory: an icon tile, an elided title with a read-only
 * badge, a middle-elided path, and a strip of tool buttons shown only while hovered. The
 * constructor lays the widgets out once; setEntry and colour-scheme changes update texts and
 * colours in place through restyle() instead of rebuilding anything. The hover buttons and the
 * context menu's actions are wired to the same three signals, so the owner handles each choice in
 * one place. The button strip's visibility follows HoverRow's hoveringChanged signal.
 */
#include "ui/panels/AdditionalDirectoryCard.h"
#include "ui/common/ThemeColors.h"

#include "common/PathText.h"
#include "ui/chat/ChatStyle.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"
#include "ui/panels/SymbolTile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tint and symbol depend only on readOnly, so restyle() can recompute both from m_entry after any
// change.
ColorToken tintOf(const AdditionalDirectoryEntry &entry)
{
    return entry.readOnly ? ColorToken::Orange : ColorToken::Blue;
}

QString symbolOf(const AdditionalDirectoryEntry &entry)
{
    return entry.readOnly ? QStringLiteral("folder.fill.badge.minus") : QStringLiteral("folder.fill");
}

} // namespace

AdditionalDirectoryCard::AdditionalDirectoryCard(const AdditionalDirectoryEntry &entry, QWidget *parent)
    : HoverRow(parent)
    , m_entry(entry)
{
    setObjectName(QStringLiteral("directoryCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    m_icon = new SymbolTile(symbolOf(entry), tintOf(entry), 30, 6, 13, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(5);
    m_title = new ElidedLabel(title(entry), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(ChatStyle::font(12, QFont::Medium));
    titleLine->addWidget(m_title, 0);
    m_badge = new QLabel(tr("読取専用"), this);
    m_badge->setObjectName(QStringLiteral("readOnlyBadge"));
    m_badge->setFont(ChatStyle::font(9, QFont::DemiBold));
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleLine->addWidget(m_badge, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    // Middle elision keeps both the start of a long path and its last folder visible when the card
    // is narrow.
    m_path = new ElidedLabel(displayPath(entry.path), Qt::ElideMiddle, this);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setFont(ChatStyle::monospace(10));
    text->addWidget(m_path);
    row->addLayout(text, 1);

    // Must exist before the first iconButton() call: each button is parented to it, and restyle()
    // finds the buttons through its children.
    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("hoverButtons"));
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    QToolButton *edit = iconButton(QStringLiteral("pencil"), tr("設定を編集"), QStringLiteral("editButton"));
    connect(edit, &QToolButton::clicked, this, &AdditionalDirectoryCard::editRequested);
    buttons->addWidget(edit);
    QToolButton *reveal = iconButton(
        QStringLiteral("arrow.right.circle"), tr("ファイルマネージャで開く"), QStringLiteral("revealButton"));
    connect(reveal, &QToolButton::clicked, this, &AdditionalDirectoryCard::revealRequested);
    buttons->addWidget(reveal);
    m_remove = iconButton(QStringLiteral("minus.circle"), tr("解除"), QStringLiteral("removeButton"));
    connect(m_remove, &QToolButton::clicked, this, &AdditionalDirectoryCard::removeRequested);
    buttons->addWidget(m_remove);
    row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    // Kept in the layout while hidden, so the text does not move when they appear.
    QSizePolicy keep = m_buttons->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_buttons->setSizePolicy(keep);
    // Starts hidden; from here on hoveringChanged shows it while the pointer is over the card and
    // hides it otherwise.
    m_buttons->hide();
    connect(this, &HoverRow::hoveringChanged, m_buttons, &QWidget::setVisible);

    // Each request builds a fresh menu; WA_DeleteOnClose frees it once it closes, so repeated
    // right-clicks do not leave menus parented to the card. The position arrives in widget
    // coordinates and is mapped to global for popup().
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = createContextMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(position));
    });
    // Runs last because it touches the icon, both labels, the badge and every hover button; until
    // it runs the buttons have no icons at all.
    restyle();
}

QString AdditionalDirectoryCard::title(const AdditionalDirectoryEntry &entry)
{
    return entry.label.isEmpty() ? PathText::lastPathComponent(entry.path) : entry.label;
}

QString AdditionalDirectoryCard::displayPath(const QString &path, const QString &home)
{
    return PathText::abbreviatingHome(path, home);
}

void AdditionalDirectoryCard::setEntry(const AdditionalDirectoryEntry &entry)
{
    // Returns early on an equal entry, so handing in the same entry again does not reset the
    // labels' text or restyle the card.
    if (m_entry == entry)
        return;
    m_entry = entry;
    m_title->setFullText(title(entry));
    m_path->setFullText(displayPath(entry.path));
    // readOnly may have changed, so the icon, its tint and the badge's visibility must be
    // refreshed too, not just the texts.
    restyle();
}

QToolButton *AdditionalDirectoryCard::iconButton(
    const QString &symbol, const QString &toolTip, const QString &name)
{
    // The icon is not set here; the symbol name is kept as a property so restyle() can build the
    // icon now and rebuild it in the current colours after a scheme change.
    auto *button = new QToolButton(m_buttons);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    button->setIconSize(QSize(10, 10));
    button->setProperty("symbol", symbol);
    button->setToolTip(toolTip);
    // The button shows only an icon, so the tooltip text doubles as its accessible name.
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Public so others can ask for the same menu; the caller's parent owns it. Its actions emit the
// same signals as the hover buttons, and it is built fresh each time, so its icons use the current
// scheme's colours.
QMenu *AdditionalDirectoryCard::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QAction *edit = menu->addAction(Icons::icon(QStringLiteral("pencil")), tr("設定を編集"));
    edit->setObjectName(QStringLiteral("edit"));
    connect(edit, &QAction::triggered, this, &AdditionalDirectoryCard::editRequested);
    QAction *reveal = menu->addAction(Icons::icon(QStringLiteral("folder")), tr("ファイルマネージャで開く"));
    reveal->setObjectName(QStringLiteral("reveal"));
    connect(reveal, &QAction::triggered, this, &AdditionalDirectoryCard::revealRequested);
    menu->addSeparator();
    QAction *remove = menu->addAction(
        Icons::icon(QStringLiteral("minus.circle"), ColorToken::Red), tr("ワークスペースから解除"));
    remove->setObjectName(QStringLiteral("remove"));
    connect(remove, &QAction::triggered, this, &AdditionalDirectoryCard::removeRequested);
    return menu;
}

void AdditionalDirectoryCard::restyle()
{
    m_icon->setSymbol(symbolOf(m_entry), tintOf(m_entry));
    ChatStyle::setTextColor(m_title, ChatStyle::color(ColorToken::Text));
    ChatStyle::setTextColor(m_path, ChatStyle::color(ColorToken::TertiaryText));
    m_badge->setVisible(m_entry.readOnly);
    // Rebuilt on each restyle so the badge's orange text and its faint orange background follow a
    // scheme change.
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 6px; "
                                          "padding: 1px 5px; }")
                               .arg(ViewParts::styleColor(ChatStyle::color(ColorToken::Orange)),
                                   ViewParts::styleColor(ChatStyle::color(ColorToken::Orange), 0.12)));
    // Covers every tool button in the strip; only the remove button gets a red icon, the others
    // use the default icon colour.
    for (QToolButton *button : m_buttons->findChildren<QToolButton *>()) {
        const QString symbol = button->property("symbol").toString();
        button->setIcon(button == m_remove ? Icons::icon(symbol, ChatStyle::color(ColorToken::Red, 0.8))
                                           : Icons::icon(symbol));
    }
}

void AdditionalDirectoryCard::changeEvent(QEvent *event)
{
    HoverRow::changeEvent(event);
    // The base handler runs first; only a scheme change, as ThemeColors reports it, triggers a
    // restyle.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
}
