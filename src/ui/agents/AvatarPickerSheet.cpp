/*
 * Builds the avatar picker sheet: the large current avatar, a grid of preset cells, an upload
 * button and Done. setAvatar is the single place that updates m_avatar, the current view and the
 * checked cell, and emits avatarChanged. Preset clicks and finished imports both go through it.
 * Upload either calls the presenter's action and closes the sheet, or opens a file dialog whose
 * pick importFile runs through importCustomImageAsync. If that import fails, showWarning shows the
 * reason and the avatar stays as it was.
 */
#include "ui/agents/AvatarPickerSheet.h"

#include "common/Detach.h"
#include "common/Error.h"
#include "ui/agents/AvatarFiles.h"
#include "ui/agents/AvatarView.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAvatarPicker, "colloquin.AvatarPicker")

namespace {

// Side of the large current-avatar view, in logical pixels.
constexpr int kCurrentSize = 80;
constexpr int kCellWidth = 56;
constexpr int kCellImage = 44;
constexpr int kColumns = 6;
constexpr int kPadding = 16;

// A preset as the grid shows it: the avatar clipped to a circle with its name under it.
QToolButton *presetCell(const AgentAvatar::Preset &preset, qreal ratio, QWidget *parent)
{
    auto *cell = new QToolButton(parent);
    cell->setObjectName(QStringLiteral("preset-") + preset.name);
    cell->setCheckable(true);
    cell->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Rendered at device pixels and then tagged with the ratio, so the 44-px icon stays sharp: at
    // ratio 2 the image is 88 px.
    QImage image = AvatarView::render(AgentAvatar::preset(preset.name), int(kCellImage * ratio));
    image.setDevicePixelRatio(ratio);
    cell->setIcon(QIcon(QPixmap::fromImage(image)));
    cell->setIconSize(QSize(kCellImage, kCellImage));
    cell->setText(preset.label);
    cell->setToolTip(preset.label);
    QFont caption = cell->font();
    caption.setPixelSize(10);
    cell->setFont(caption);
    cell->setFixedWidth(kCellWidth);
    // Tab focus only, so clicking a cell does not move focus away from the default button.
    cell->setFocusPolicy(Qt::TabFocus);
    return cell;
}

} // namespace

AvatarPickerSheet::AvatarPickerSheet(AgentAvatar avatar, QWidget *parent)
    : QDialog(parent)
    , m_avatar(std::move(avatar))
{
    setObjectName(QStringLiteral("avatarPickerSheet"));
    setWindowTitle(tr("アバターを選択"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(kPadding, 12, kPadding, 12);
    header->addWidget(ViewParts::label(tr("アバターを選択"), 14, QFont::DemiBold, ColorToken::Text, this));
    header->addStretch(1);
    m_close = ViewParts::closeButton(this);
    // Accept, not reject: choices have already taken effect, so closing has nothing to undo.
    connect(m_close, &QToolButton::clicked, this, &QDialog::accept);
    header->addWidget(m_close);
    stack->addLayout(header);
    stack->addWidget(ViewParts::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    // Tighter than the standard padding so that the upload button shows without scrolling.
    column->setContentsMargins(kPadding, 8, kPadding, 8);
    column->setSpacing(8);

    m_current = new AvatarView(m_avatar, kCurrentSize, body);
    m_current->setObjectName(QStringLiteral("currentAvatar"));
    column->addWidget(m_current, 0, Qt::AlignHCenter);

    auto *grid = new QWidget(body);
    grid->setObjectName(QStringLiteral("presetGrid"));
    const QColor blue = ThemeColors::current(ColorToken::Blue);
    grid->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 8px; padding: 4px 0px;"
                       " background: transparent; color: %1; }"
                       " QToolButton:checked { background: %2; }")
            .arg(ThemeColors::current(ColorToken::SecondaryText).name(), ViewParts::styleColor(blue, 0.2)));
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(8);
    cells->setVerticalSpacing(8);
    const qreal ratio = devicePixelRatioF();
    const QList<AgentAvatar::Preset> &presets = AgentAvatar::presets();
    for (int i = 0; i < presets.size(); ++i) {
        const QString id = presets[i].name;
        QToolButton *cell = presetCell(presets[i], ratio, grid);
        // The id is captured by value, so each cell sets its own preset.
        connect(cell, &QToolButton::clicked, this, [this, id] { setAvatar(AgentAvatar::preset(id)); });
        m_presets.insert(id, cell);
        // Row-major over six columns: preset 7 lands at row 1, column 1.
        cells->addWidget(cell, i / kColumns, i % kColumns);
    }
    column->addWidget(grid, 0, Qt::AlignHCenter);

    m_upload = new QPushButton(tr("画像をアップロード..."), body);
    m_upload->setObjectName(QStringLiteral("uploadButton"));
    m_upload->setAutoDefault(false);
    connect(m_upload, &QPushButton::clicked, this, &AvatarPickerSheet::upload);
    column->addWidget(m_upload, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(body);
    stack->addWidget(scroll, 1);
    stack->addWidget(ViewParts::divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(kPadding, 12, kPadding, 12);
    footer->addStretch(1);
    m_done = new QPushButton(tr("Done"), this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(m_done);
    stack->addLayout(footer);

    // m_avatar equals itself here, so this only marks the matching cell and emits nothing.
    setAvatar(m_avatar);
}

void AvatarPickerSheet::setAvatar(const AgentAvatar &avatar)
{
    // Computed before the assignment; setting the same avatar again updates the view but emits
    // nothing.
    const bool changed = avatar != m_avatar;
    m_avatar = avatar;
    m_current->setAvatar(avatar);
    // Plain checkable buttons rather than an exclusive group: a custom image marks no cell.
    for (auto it = m_presets.cbegin(); it != m_presets.cend(); ++it)
        it.value()->setChecked(avatar.isPreset() && avatar.source().value == it.key());
    // Emitted after the view and cells are updated, so listeners see the sheet already in its new
    // state.
    if (changed)
        Q_EMIT avatarChanged(m_avatar);
}

void AvatarPickerSheet::setUploadAction(std::function<void()> action)
{
    // An empty function clears the action, and upload then falls back to the sheet's own file
    // dialog.
    m_uploadAction = std::move(action);
}

void AvatarPickerSheet::upload()
{
    if (m_uploadAction) {
        // Called before accept, so the action runs while the sheet is still open.
        m_uploadAction();
        accept();
        return;
    }
    askForFile();
}

void AvatarPickerSheet::askForFile()
{
    // While a dialog is open, a second click does nothing. The QPointer turns null once the dialog
    // deletes itself on close.
    if (m_fileDialog)
        return;
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("avatarFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg")});
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        // A cancelled dialog never sends fileSelected, so cancelling leaves the sheet and its
        // avatar unchanged.
        if (!path.isEmpty())
            detach(importFile(path), lcAvatarPicker(), QStringLiteral("importing an avatar image"));
    });
    m_fileDialog = dialog;
    dialog->open();
}

QCoro::Task<> AvatarPickerSheet::importFile(QString path)
{
    // The sheet may be deleted while the import runs; self turns null and the rest is skipped.
    QPointer<AvatarPickerSheet> self(this);
    // Disabled for the import's length so that a second import cannot start on top of it.
    m_upload->setEnabled(false);
    QString name;
    QString failure;
    try {
        QCoro::Task<QString> import = AvatarFiles::importCustomImageAsync(path);
        name = co_await std::move(import);
    } catch (const Error &error) {
        // The description is also how success and failure are told apart below.
        failure = error.description();
    }
    if (!self)
        co_return;
    // Re-enabled on both outcomes, before the result is reported.
    m_upload->setEnabled(true);
    if (!failure.isEmpty()) {
        showWarning(failure);
        Q_EMIT importFinished(false);
        co_return;
    }
    // Goes through setAvatar, so the cells lose their checks and avatarChanged fires for the new
    // file.
    setAvatar(AgentAvatar::custom(name));
    Q_EMIT importFinished(true);
}

void AvatarPickerSheet::showWarning(const QString &text)
{
    // Closing the previous box keeps at most one warning open; it deletes itself on close.
    if (m_warning)
        m_warning->close();
    auto *box = new QMessageBox(QMessageBox::Warning, tr("アバターを選択"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("avatarImportWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_warning = box;
    box->open();
}
