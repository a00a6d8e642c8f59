#pragma once

#include "model/AdditionalDirectoryEntry.h"
#include "ui/panels/DirectoryEditorSheet.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <chrono>

class AdditionalDirectoryCard;
class DirectoryPicker;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class WorkspaceFileList;
class WorkspacePanelViewModel;

// The right panel's workspace mode: a header with the entry count and a refresh button; with a
// session selected, its additional directories (cards, and buttons to add more through the
// folder picker) above its workspace entries, newest first. The model reloads while the panel
// is shown. Editing opens the directory editor; removing asks first; the rows' file actions
// go to the model.
class WorkspacePanelView : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kHoverDelay {3000};

    // Takes ownership of `model`; `picker` must outlive the view.
    WorkspacePanelView(WorkspacePanelViewModel *model, DirectoryPicker &picker,
        std::chrono::milliseconds hoverDelay = kHoverDelay, QWidget *parent = nullptr);

    WorkspacePanelViewModel &viewModel() const { return *m_model; }

    QLabel *countLabel() const { return m_count; }
    QToolButton *refreshButton() const { return m_refresh; }
    QWidget *noSessionState() const { return m_noSession; }
    bool showsSections() const;
    QList<AdditionalDirectoryCard *> directoryCards() const { return m_cards; }
    QWidget *directoriesEmptyState() const { return m_directoriesEmpty; }
    QPushButton *addFirstDirectoryButton() const { return m_addFirst; }
    QToolButton *addDirectoryButton() const { return m_addMore; }
    QWidget *filesEmptyState() const { return m_filesEmpty; }
    WorkspaceFileList *fileList() const { return m_files; }
    QScrollArea *scrollArea() const { return m_scroll; }
    DirectoryEditorSheet *editor() const { return m_editor; }
    QMessageBox *refusalWarning() const { return m_warning; }

    // Lets the user choose folders and adds them (see WorkspacePanelViewModel::addDirectories);
    // refusals are shown in one warning, then the editor opens for the last folder taken.
    void pickDirectories();
    DirectoryEditorSheet *openEditor(const AdditionalDirectoryEntry &entry);
    QMessageBox *confirmRemoval(const AdditionalDirectoryEntry &entry);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildSections();
    void restyle();
    void updateHeader();
    void updateSessionState();
    void rebuildCards();
    void updateFiles();

    WorkspacePanelViewModel *m_model;
    DirectoryPicker &m_picker;
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_noSession = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_directoriesEmpty = nullptr;
    QPushButton *m_addFirst = nullptr;
    QWidget *m_cardsBox = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QToolButton *m_addMore = nullptr;
    QList<AdditionalDirectoryCard *> m_cards;
    QWidget *m_filesEmpty = nullptr;
    WorkspaceFileList *m_files = nullptr;
    QPointer<DirectoryEditorSheet> m_editor;
    QPointer<QMessageBox> m_removal;
    QPointer<QMessageBox> m_warning;
    std::chrono::milliseconds m_hoverDelay;
};
