#pragma once

#include <QDialog>
#include <QHash>

class DatabaseManager;
class QAbstractButton;
class QStackedWidget;
class QToolButton;
class SegmentedPicker;
class SessionSettingRow;
class SessionSettingsViewModel;

// The per-session settings sheet: nineteen global settings that one session may override, on
// three tabs (チャット, ファシリテーター, 詳細). Each row shows the effective value and writes every
// change at once as the session's override (a value equal to the inherited one drops the
// override); nothing is saved or sent on closing. Opened with only a session id; it loads when
// it comes on screen.
//
//     SessionSettingsSheet::present(sessionId, app.storage(), window());
class SessionSettingsSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kSize = 480;

    SessionSettingsSheet(const QString &sessionId, DatabaseManager &storage, QWidget *parent = nullptr);

    // A new sheet on the chat tab, window-modal, deleted when closed; already opened.
    static SessionSettingsSheet *present(const QString &sessionId, DatabaseManager &storage, QWidget *parent);

    const QString &sessionId() const { return m_sessionId; }
    SessionSettingsViewModel &viewModel() const { return *m_model; }

    // 0 chat, 1 facilitator; any other value shows the advanced tab.
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    // The page of the tab shown (0, 1 or 2).
    int shownPage() const;

    // Every row in display order, and one by its key (null when the sheet has no such row).
    QList<SessionSettingRow *> rows() const { return m_rowList; }
    SessionSettingRow *row(const QString &key) const { return m_rows.value(key); }
    QToolButton *closeButton() const { return m_close; }
    QAbstractButton *tabButton(int page) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshRows();

    QString m_sessionId;
    SessionSettingsViewModel *m_model = nullptr;
    int m_selectedTab = 0;
    SegmentedPicker *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QToolButton *m_close = nullptr;
    QHash<QString, SessionSettingRow *> m_rows;
    QList<SessionSettingRow *> m_rowList;
};
