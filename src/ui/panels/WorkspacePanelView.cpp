/*
 * Builds the workspace panel: a header with the file count and a refresh button over a stack
 * showing either a no-session page or a scrolling column of additional-directory cards and the
 * file list. The view model holds the data; its signals drive updateSessionState, updateFiles,
 * rebuildCards and updateHeader, and the view calls back into it to refresh, open, reveal or
 * explain files and to add, edit or remove directories. Adding goes through the DirectoryPicker, a
 * warning for refused folders and an editor sheet; removing asks for confirmation first.
 */
#include "ui/panels/PanelHeader.h"
#include "ui/panels/WorkspacePanelView.h"
#include "ui/common/ThemeColors.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"
#include "ui/panels/AdditionalDirectoryCard.h"
#include "ui/panels/DirectoryEditorSheet.h"
#include "ui/panels/DirectoryPicker.h"
#include "ui/panels/WorkspaceFileList.h"
#include "ui/panels/WorkspacePanelViewModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Plain text format shows names and paths literally, never as rich text.
QLabel *plainLabel(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

// A section title row with 14 px side margins and 6 below; `top` sets the gap above it.
QHBoxLayout *sectionHeader(const QString &text, const QString &name, int top, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(14, top, 14, 6);
    row->addWidget(plainLabel(text, ChatStyle::font(11, QFont::DemiBold), name, parent));
    row->addStretch(1);
    return row;
}

} // namespace

WorkspacePanelView::WorkspacePanelView(WorkspacePanelViewModel *model, DirectoryPicker &picker,
    std::chrono::milliseconds hoverDelay, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_picker(picker)
    , m_hoverDelay(hoverDelay)
{
    setObjectName(QStringLiteral("workspacePanel"));
    // The panel becomes the model's parent, so the model is deleted with it.
    m_model->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const PanelHeader top = PanelHeader::make(tr("ワークスペース"), this);
    QHBoxLayout *header = top.row;
    m_symbol = top.symbol;
    m_title = top.title;
    m_count = plainLabel(QString(), ChatStyle::font(11), QStringLiteral("fileCount"), this);
    header->addWidget(m_count);
    m_refresh = ViewParts::refreshButton(tr("更新"), this);
    // A click goes straight to the model; updateHeader disables the button with no session or
    // while a refresh runs.
    connect(m_refresh, &QToolButton::clicked, m_model, &WorkspacePanelViewModel::refreshFiles);
    header->addWidget(m_refresh);
    column->addLayout(header);
    column->addWidget(ViewParts::divider(this));

    // The no-session page and the scrolling sections are the stack's two pages; updateSessionState
    // picks one.
    m_content = new QStackedWidget(this);
    m_noSession = new QWidget(m_content);
    m_noSession->setObjectName(QStringLiteral("noSession"));
    auto *noSession = new QVBoxLayout(m_noSession);
    noSession->setSpacing(8);
    noSession->addStretch(1);
    auto *question = new QLabel(m_noSession);
    // restyle finds this label and the text label below by their object names "symbol" and "text"
    // to set the pixmap and the colour.
    question->setObjectName(QStringLiteral("symbol"));
    question->setAlignment(Qt::AlignCenter);
    noSession->addWidget(question);
    QLabel *choose = plainLabel(
        tr("セッションを選択してください"), ChatStyle::font(13), QStringLiteral("text"), m_noSession);
    choose->setAlignment(Qt::AlignCenter);
    noSession->addWidget(choose);
    noSession->addStretch(1);
    m_content->addWidget(m_noSession);
    m_content->addWidget(buildSections());
    column->addWidget(m_content, 1);

    connect(m_model, &WorkspacePanelViewModel::sessionChanged, this, &WorkspacePanelView::updateSessionState);
    // filesChanged and loadedChanged both run updateFiles, because the empty-files message depends
    // on the listing and on whether it has loaded.
    connect(m_model, &WorkspacePanelViewModel::filesChanged, this, &WorkspacePanelView::updateFiles);
    connect(m_model, &WorkspacePanelViewModel::loadedChanged, this, &WorkspacePanelView::updateFiles);
    connect(m_model, &WorkspacePanelViewModel::directoriesChanged, this, &WorkspacePanelView::rebuildCards);
    connect(m_model, &WorkspacePanelViewModel::refreshingChanged, this, &WorkspacePanelView::updateHeader);
    // Fills every part from the model's current state, since it may already hold data before any
    // signal arrives; restyle also fills the header.
    restyle();
    rebuildCards();
    updateFiles();
    updateSessionState();
}

QWidget *WorkspacePanelView::buildSections()
{
    m_scroll = new QScrollArea(m_content);
    m_scroll->setObjectName(QStringLiteral("workspaceSections"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The sections widget follows the viewport's width, so cards and file rows span it; with the
    // horizontal bar off, nothing scrolls sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *sections = new QWidget(m_scroll);
    auto *stack = new QVBoxLayout(sections);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    stack->addLayout(
        sectionHeader(tr("追加ディレクトリ"), QStringLiteral("directoriesHeader"), 12, sections));
    // Shown only after the model has read the directories and found none (rebuildCards).
    m_directoriesEmpty = new QWidget(sections);
    m_directoriesEmpty->setObjectName(QStringLiteral("directoriesEmpty"));
    auto *empty = new QVBoxLayout(m_directoriesEmpty);
    empty->setContentsMargins(14, 12, 14, 12);
    empty->setSpacing(8);
    QLabel *invite = plainLabel(tr("エージェントに追加ディレクトリへのアクセスを許可できます"),
        ChatStyle::font(12), QStringLiteral("text"), m_directoriesEmpty);
    invite->setAlignment(Qt::AlignCenter);
    invite->setWordWrap(true);
    empty->addWidget(invite);
    m_addFirst = new QPushButton(tr("ディレクトリを追加"), m_directoriesEmpty);
    m_addFirst->setObjectName(QStringLiteral("addFirstDirectory"));
    m_addFirst->setFont(ChatStyle::font(12, QFont::Medium));
    m_addFirst->setIconSize(QSize(12, 12));
    m_addFirst->setCursor(Qt::PointingHandCursor);
    connect(m_addFirst, &QPushButton::clicked, this, &WorkspacePanelView::pickDirectories);
    empty->addWidget(m_addFirst, 0, Qt::AlignHCenter);
    stack->addWidget(m_directoriesEmpty);

    // Holds the cards and the add button; rebuildCards shows it only with at least one directory,
    // so it and the invitation above are never shown together.
    m_cardsBox = new QWidget(sections);
    m_cardsBox->setObjectName(QStringLiteral("directoryCards"));
    auto *cardsColumn = new QVBoxLayout(m_cardsBox);
    cardsColumn->setContentsMargins(0, 0, 0, 0);
    cardsColumn->setSpacing(0);
    auto *cards = new QWidget(m_cardsBox);
    // rebuildCards places the cards in this layout by index and parents new cards to its widget.
    m_cardsLayout = new QVBoxLayout(cards);
    m_cardsLayout->setContentsMargins(10, 0, 10, 0);
    m_cardsLayout->setSpacing(6);
    cardsColumn->addWidget(cards);
    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(14, 6, 14, 0);
    m_addMore = new QToolButton(m_cardsBox);
    m_addMore->setObjectName(QStringLiteral("addDirectory"));
    m_addMore->setAutoRaise(true);
    m_addMore->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addMore->setText(tr("追加"));
    m_addMore->setFont(ChatStyle::font(11, QFont::Medium));
    m_addMore->setIconSize(QSize(11, 11));
    m_addMore->setCursor(Qt::PointingHandCursor);
    connect(m_addMore, &QToolButton::clicked, this, &WorkspacePanelView::pickDirectories);
    addRow->addWidget(m_addMore);
    addRow->addStretch(1);
    cardsColumn->addLayout(addRow);
    stack->addWidget(m_cardsBox);

    auto *dividerBox = new QVBoxLayout;
    dividerBox->setContentsMargins(0, 10, 0, 0);
    dividerBox->addWidget(ViewParts::divider(sections));
    stack->addLayout(dividerBox);

    stack->addLayout(sectionHeader(tr("ファイル"), QStringLiteral("filesHeader"), 10, sections));
    // Shown only once the model has loaded and found no files (updateFiles).
    m_filesEmpty = new QWidget(sections);
    m_filesEmpty->setObjectName(QStringLiteral("filesEmpty"));
    auto *filesEmpty = new QVBoxLayout(m_filesEmpty);
    filesEmpty->setContentsMargins(0, 20, 0, 20);
    filesEmpty->setSpacing(6);
    auto *magnifier = new QLabel(m_filesEmpty);
    magnifier->setObjectName(QStringLiteral("symbol"));
    magnifier->setAlignment(Qt::AlignCenter);
    filesEmpty->addWidget(magnifier);
    QLabel *waiting = plainLabel(tr("エージェントがファイルを作成すると\nここに表示されます"),
        ChatStyle::font(12), QStringLiteral("text"), m_filesEmpty);
    waiting->setAlignment(Qt::AlignCenter);
    filesEmpty->addWidget(waiting);
    stack->addWidget(m_filesEmpty);

    // Visibility is measured against the scroll area's viewport, not against the sections widget
    // that holds the list.
    m_files = new WorkspaceFileList(m_scroll->viewport(), m_hoverDelay, sections);
    connect(m_files, &WorkspaceFileList::openRequested, m_model, &WorkspacePanelViewModel::openFile);
    connect(m_files, &WorkspaceFileList::revealRequested, m_model, &WorkspacePanelViewModel::revealFile);
    connect(m_files, &WorkspaceFileList::explainRequested, m_model, &WorkspacePanelViewModel::explainFile);
    stack->addWidget(m_files);
    // The stretch keeps the sections at the top when together they are shorter than the viewport.
    stack->addStretch(1);
    m_scroll->setWidget(sections);
    // Rows are made for what scrolls into view; a preview never outlives its place on screen.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_files, [this] {
        m_files->closePreviews();
        // Scrolling moves the sections widget, not the list within it, so the list gets no move
        // event; this call rebuilds its rows for the new offset.
        m_files->updateVisibleRows();
    });
    return m_scroll;
}

bool WorkspacePanelView::showsSections() const
{
    return m_content->currentWidget() == m_scroll;
}

void WorkspacePanelView::restyle()
{
    // Icons are rendered again at the current device pixel ratio, alongside the text colours, on
    // every call.
    m_symbol->setPixmap(Icons::icon(QStringLiteral("folder"), ColorToken::SecondaryText)
                            .pixmap(QSize(16, 16), devicePixelRatioF()));
    ChatStyle::setTextColor(m_count, ChatStyle::color(ColorToken::SecondaryText));
    // Sets an empty-state page's symbol label to the given icon at size × size in the tertiary
    // colour, and its text label to the tertiary colour.
    const auto tertiary = [](QWidget *state, const QString &symbol, int size) {
        state->findChild<QLabel *>(QStringLiteral("symbol"))
            ->setPixmap(Icons::icon(symbol, ColorToken::TertiaryText)
                            .pixmap(QSize(size, size), state->devicePixelRatioF()));
        ChatStyle::setTextColor(
            state->findChild<QLabel *>(QStringLiteral("text")), ChatStyle::color(ColorToken::TertiaryText));
    };
    tertiary(m_noSession, QStringLiteral("folder.badge.questionmark"), 28);
    tertiary(m_filesEmpty, QStringLiteral("doc.text.magnifyingglass"), 24);
    ChatStyle::setTextColor(m_directoriesEmpty->findChild<QLabel *>(QStringLiteral("text")),
        ChatStyle::color(ColorToken::TertiaryText));
    // The two section titles are found by the object names given them in buildSections.
    for (const char *name : {"directoriesHeader", "filesHeader"})
        ChatStyle::setTextColor(
            findChild<QLabel *>(QLatin1String(name)), ChatStyle::color(ColorToken::SecondaryText));
    m_addFirst->setIcon(Icons::icon(QStringLiteral("plus.circle.fill"), ColorToken::OnAccent));
    m_addFirst->setStyleSheet(ViewParts::prominentButtonStyle());
    m_addMore->setIcon(Icons::icon(QStringLiteral("plus"), ColorToken::Accent));
    ChatStyle::setTextColor(m_addMore, ChatStyle::color(ColorToken::Accent));
    // Also sets the count and the refresh button's state, so the constructor's call leaves the
    // header filled.
    updateHeader();
}

void WorkspacePanelView::updateHeader()
{
    m_count->setText(QString::number(m_model->files().size()) + tr("ファイル"));
    // Refresh is offered only with a session selected and no refresh running.
    m_refresh->setEnabled(m_model->hasSession() && !m_model->isRefreshing());
}

void WorkspacePanelView::updateSessionState()
{
    m_content->setCurrentWidget(m_model->hasSession() ? static_cast<QWidget *>(m_scroll) : m_noSession);
    updateHeader();
}

void WorkspacePanelView::rebuildCards()
{
    const QList<AdditionalDirectoryEntry> &entries = m_model->directories();
    // Cards are kept by path; only what changed is touched.
    QHash<QString, AdditionalDirectoryCard *> previous;
    // previous starts with every current card by path; cards taken from it below are reused, and
    // those left are deleted.
    for (AdditionalDirectoryCard *card : std::as_const(m_cards))
        previous.insert(card->entry().path, card);
    QList<AdditionalDirectoryCard *> cards;
    for (int index = 0; index < entries.size(); ++index) {
        const AdditionalDirectoryEntry &entry = entries.at(index);
        AdditionalDirectoryCard *card = previous.take(entry.path);
        if (!card) {
            card = new AdditionalDirectoryCard(entry, m_cardsLayout->parentWidget());
            // The handlers read card->entry() when they run, so they use the entry last set by
            // setEntry.
            connect(card, &AdditionalDirectoryCard::editRequested, this,
                [this, card] { openEditor(card->entry()); });
            connect(card, &AdditionalDirectoryCard::revealRequested, this,
                [this, card] { m_model->revealDirectory(card->entry()); });
            connect(card, &AdditionalDirectoryCard::removeRequested, this,
                [this, card] { confirmRemoval(card->entry()); });
        } else {
            card->setEntry(entry);
        }
        // Moves a card only when it sits at another index: cards [A, B] with entries [B, A] move B
        // to 0, after which A already sits at 1.
        if (m_cardsLayout->indexOf(card) != index) {
            m_cardsLayout->removeWidget(card);
            m_cardsLayout->insertWidget(index, card);
        }
        cards.append(card);
    }
    for (AdditionalDirectoryCard *gone : std::as_const(previous)) {
        m_cardsLayout->removeWidget(gone);
        // Hidden at once and deleted once control returns to the event loop.
        gone->hide();
        gone->deleteLater();
    }
    m_cards = cards;
    // The invitation waits until directories have been read; before that, neither the invitation
    // nor the cards show.
    m_directoriesEmpty->setVisible(entries.isEmpty() && m_model->hasReadDirectories());
    m_cardsBox->setVisible(!entries.isEmpty());
}

void WorkspacePanelView::updateFiles()
{
    // The workspace path is passed even when the files are unchanged, so existing rows' previews
    // learn a new path.
    m_files->setFiles(m_model->files(), m_model->workspacePath());
    // Needs hasLoaded, so the empty message stays hidden before the first listing arrives.
    m_filesEmpty->setVisible(m_model->files().isEmpty() && m_model->hasLoaded());
    updateHeader();
}

void WorkspacePanelView::pickDirectories()
{
    // The picker calls back later, possibly after the panel is gone; the guarded pointer makes the
    // callback do nothing then, as it does for an empty choice.
    const QPointer<WorkspacePanelView> self(this);
    m_picker.pickDirectories(window(), [self](const QStringList &paths) {
        if (!self || paths.isEmpty())
            return;
        const WorkspacePanelViewModel::AddOutcome outcome = self->m_model->addDirectories(paths);
        // Opens the editor for the entry the model chose, if there is one and the panel still
        // exists.
        const auto edit = [self, entry = outcome.editorEntry] {
            if (self && entry)
                self->openEditor(*entry);
        };
        // With no refusals the editor opens at once; otherwise only when the warning is closed.
        if (outcome.refusals.isEmpty()) {
            edit();
            return;
        }
        // One warning for every refused folder, then the editor for the last folder taken.
        auto *warning = new QMessageBox(self->window());
        warning->setObjectName(QStringLiteral("refusedDirectories"));
        warning->setAttribute(Qt::WA_DeleteOnClose);
        warning->setWindowModality(Qt::WindowModal);
        warning->setIcon(QMessageBox::Warning);
        warning->setText(tr("追加できないフォルダがあります"));
        warning->setWindowTitle(warning->text());
        warning->setInformativeText(outcome.refusals.join(QLatin1Char('\n')));
        warning->setStandardButtons(QMessageBox::Ok);
        // With self as the connection's context, the edit never runs once the panel is deleted.
        connect(warning, &QMessageBox::finished, self, edit);
        self->m_warning = warning;
        // open() returns at once; the window-modal box deletes itself when closed.
        warning->open();
    });
}

DirectoryEditorSheet *WorkspacePanelView::openEditor(const AdditionalDirectoryEntry &entry)
{
    // At most one editor at a time: an open one is rejected before the new one appears.
    if (m_editor)
        m_editor->reject();
    auto *sheet = new DirectoryEditorSheet(entry, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Saving hands the edit to the model and then accepts the sheet, which deletes itself as it
    // closes.
    connect(sheet, &DirectoryEditorSheet::saved, this, [this, sheet](const AdditionalDirectoryEntry &edited) {
        m_model->updateDirectory(edited);
        sheet->accept();
    });
    m_editor = sheet;
    sheet->open();
    return sheet;
}

QMessageBox *WorkspacePanelView::confirmRemoval(const AdditionalDirectoryEntry &entry)
{
    // An earlier confirmation still open is rejected, so at most one asks at a time.
    if (m_removal)
        m_removal->reject();
    const QString name = AdditionalDirectoryCard::title(entry);
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("removeDirectoryConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Question);
    box->setText(QStringLiteral("「") + name + tr("」をワークスペースから解除しますか？"));
    box->setWindowTitle(box->text());
    QPushButton *remove = box->addButton(tr("解除する"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmRemove"));
    QPushButton *cancel = box->addButton(tr("キャンセル"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelRemove"));
    // Cancel is both default and escape button, so Return or Escape leave the directory in place.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Removal goes by the copied path, not by the entry or its card, which may have changed or
    // gone before the button is clicked.
    const QString path = entry.path;
    const QPointer<WorkspacePanelView> self(this);
    connect(remove, &QPushButton::clicked, this, [self, path] {
        if (self)
            self->m_model->removeDirectory(path);
    });
    m_removal = box;
    box->open();
    return box;
}

void WorkspacePanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The model is active only while the panel is shown; hideEvent sets it inactive again.
    m_model->setActive(true);
}

void WorkspacePanelView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->setActive(false);
    // Previews close too, since the rows beneath them are no longer on screen.
    m_files->closePreviews();
}

void WorkspacePanelView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Icons and text colours are reapplied for the new scheme.
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
}
