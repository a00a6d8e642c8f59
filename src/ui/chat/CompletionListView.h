#pragma once

#include "ui/chat/CompletionCandidate.h"
#include "ui/chat/SlashCommand.h"

#include <QList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// One of the composer's completion lists above the input row: the @mention list (members,
// the facilitator entry and files, with a "ファイル" header before the files) or the slash
// command list. Rows are rebuilt whenever the composer hands new rows; a click on a row
// reports its index. Taller lists scroll and keep the highlighted row in view.
class CompletionListView : public QWidget
{
    Q_OBJECT

public:
    explicit CompletionListView(QWidget *parent = nullptr);

    void setCandidates(const QList<CompletionCandidate> &candidates, int highlighted);
    void setCommands(const QList<SlashCommand> &commands, int highlighted);

    int rowCount() const { return int(m_rows.size()); }
    // The row widget at `index` (its position for highlighting), or null.
    QWidget *row(int index) const;
    int highlightedRow() const { return m_highlighted; }
    // The texts a row shows, joined by a tab; for tests and accessibility.
    QString rowText(int index) const;

Q_SIGNALS:
    void rowChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void clearRows();
    void addRow(QWidget *row);
    void addToList(QWidget *widget);
    void finishRows(int highlighted);

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QWidget *> m_rows;
    int m_highlighted = -1;
};
