#pragma once

#include "model/AdditionalDirectoryEntry.h"
#include "ui/panels/HoverRow.h"

#include <QDir>

class ElidedLabel;
class QLabel;
class QMenu;
class QToolButton;
class SymbolTile;

// One additional directory of a session: a folder icon (orange for a read-only entry, blue
// otherwise), its title with a "読取専用" badge for a read-only entry, and its abbreviated path;
// while the pointer is over it, buttons to edit, open and remove it, which its context menu
// offers too. It reports the user's choices through its signals.
class AdditionalDirectoryCard : public HoverRow
{
    Q_OBJECT

public:
    explicit AdditionalDirectoryCard(const AdditionalDirectoryEntry &entry, QWidget *parent = nullptr);

    // The label when it is not empty (not trimmed), else the folder's own name.
    static QString title(const AdditionalDirectoryEntry &entry);
    // The path with the home folder at its start written "~".
    static QString displayPath(const QString &path, const QString &home = QDir::homePath());

    const AdditionalDirectoryEntry &entry() const { return m_entry; }
    void setEntry(const AdditionalDirectoryEntry &entry);

    QMenu *createContextMenu(QWidget *parent);
    QWidget *hoverButtons() const { return m_buttons; }
    QLabel *readOnlyBadge() const { return m_badge; }

Q_SIGNALS:
    void editRequested();
    void revealRequested();
    void removeRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    QToolButton *iconButton(const QString &symbol, const QString &toolTip, const QString &name);
    void restyle();

    AdditionalDirectoryEntry m_entry;
    SymbolTile *m_icon = nullptr;
    ElidedLabel *m_title = nullptr;
    QLabel *m_badge = nullptr;
    ElidedLabel *m_path = nullptr;
    QWidget *m_buttons = nullptr;
    QToolButton *m_remove = nullptr;
};
