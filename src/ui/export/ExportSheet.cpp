/*
 * Builds the export dialog's widgets, wires them to an ExportSheetViewModel and copies the model's
 * state into them through the show* methods, one per model signal. The constructor stacks the
 * sections top to bottom, connects the model's signals, then calls every show* once so the widgets
 * match the model before any signal arrives. The preview text is laid out into a QTextDocument on
 * a worker thread, and a generation counter drops documents that a newer one has overtaken.
 * Generation starts only when the sheet is shown. Saving opens a window-modal file dialog whose
 * chosen path goes to the model's saveTo.
 */
#include "ui/export/ExportSheet.h"

#include "ui/chat/TimerDelayScheduler.h"
#include "ui/common/Icons.h"
#include "ui/common/RoundedPanel.h"
#include "ui/common/ThinScrollBar.h"
#include "ui/common/ViewParts.h"
#include "ui/export/ExportFileFormat.h"
#include "ui/export/ExportSheetViewModel.h"
#include "ui/export/FormatButton.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Left and right inset shared by every section, so their contents line up in one column.
constexpr int kSideMargin = 20;
constexpr int kHeadlinePixelSize = 13;
constexpr int kSubheadlinePixelSize = 11;
constexpr int kCaptionPixelSize = 10;
constexpr int kPreviewPixelSize = 11;
// Used as the preview document's margin, so the text keeps clear of the rounded frame.
constexpr int kPreviewPadding = 10;

// The preview's document for `text`, made on a worker and handed to `owner`'s thread: putting
// a hundred thousand characters into the edit's own document would hold the window for
// longer than a frame.
QTextDocument *previewDocument(const QString &text, const QFont &font, QThread *owner)
{
    auto *document = new QTextDocument;
    // QPlainTextEdit::setDocument needs a document with a plain-text layout; any other layout is
    // refused.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDocumentMargin(kPreviewPadding);
    document->setDefaultFont(font);
    document->setPlainText(text);
    // Called on the worker, which owns the parentless document, after it is filled, so the GUI
    // thread receives a finished document it may then parent and install.
    document->moveToThread(owner);
    return document;
}

// Replaces the alpha rather than scaling it: a colour with alpha 0.3 passed with 0.5 comes back
// with alpha 0.5.
QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(opacity);
    return colour;
}

// The preview's frame: a rounded rectangle in the text field's colour, outlined, in colours
// taken from the palette when painted so that it follows a theme switch.
class PreviewFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1-pixel stroke on whole pixels inside the widget, so its
        // outer half is not clipped at the edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, withOpacity(palette().color(QPalette::Base), 0.5));
        painter.strokePath(shape, QPen(withOpacity(palette().color(QPalette::WindowText), 0.08), 1));
    }
};

QPushButton *footerButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Return presses nothing in this sheet.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

ExportSheet::ExportSheet(
    const Session &session, const QList<Message> &messages, ExportServices services, QWidget *parent)
    : QDialog(parent)
{
    // Clock and toasts are required; the scheduler may be left unset.
    Q_ASSERT(services.clock && services.toasts);
    setObjectName(QStringLiteral("exportSheet"));
    setWindowTitle(tr("チャットのエクスポート"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);

    // Without a scheduler from the caller, the shared timer-based one times the "copied" reset.
    DelayScheduler &scheduler = services.scheduler
        ? *services.scheduler
        : static_cast<DelayScheduler &>(TimerDelayScheduler::shared());
    // The model copies only through this function; here it writes the system clipboard.
    m_model = new ExportSheetViewModel(
        session, messages, *services.clock, *services.toasts, scheduler,
        [](const QString &text) { QGuiApplication::clipboard()->setText(text); }, this);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());
    stack->addWidget(ViewParts::divider(this));
    stack->addWidget(buildFormats());
    stack->addWidget(ViewParts::divider(this));
    // Stretch 1 gives the preview all height the fixed-size dialog has left after the other rows.
    stack->addWidget(buildPreview(), 1);
    stack->addWidget(buildErrorRow());
    stack->addWidget(ViewParts::divider(this));
    stack->addWidget(buildFooter());

    // Shares saveToFile with the save button, which returns at once when saving is not possible or
    // a dialog is already open.
    m_saveShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(m_saveShortcut, &QShortcut::activated, this, &ExportSheet::saveToFile);

    connect(m_model, &ExportSheetViewModel::selectedFormatChanged, this, &ExportSheet::showFormat);
    connect(m_model, &ExportSheetViewModel::documentChanged, this, &ExportSheet::showDocument);
    // Generating and saving both change canCopy/canSave, so both refresh the busy state and the
    // footer buttons.
    connect(m_model, &ExportSheetViewModel::generatingChanged, this, &ExportSheet::showBusy);
    connect(m_model, &ExportSheetViewModel::savingChanged, this, &ExportSheet::showBusy);
    connect(m_model, &ExportSheetViewModel::copiedChanged, this, &ExportSheet::showCopied);
    connect(m_model, &ExportSheetViewModel::saveErrorChanged, this, &ExportSheet::showError);

    // Brings every widget into line with the model's initial state, since no signal has fired yet.
    showFormat();
    showDocument();
    showBusy();
    showCopied();
    showError();
}

ExportSheet::~ExportSheet() = default;

ExportSheet *ExportSheet::present(
    const Session &session, const QList<Message> &messages, ExportServices services, QWidget *parent)
{
    auto *sheet = new ExportSheet(session, messages, services, parent);
    // The sheet deletes itself after closing, so the returned pointer holds only while it is open.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the sheet window-modal and returns at once, unlike exec().
    sheet->open();
    return sheet;
}

QWidget *ExportSheet::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kSideMargin, 20, kSideMargin, 12);
    QLabel *title = ViewParts::label(
        tr("チャットのエクスポート"), kHeadlinePixelSize, QFont::Bold, ColorToken::Text, header);
    title->setObjectName(QStringLiteral("title"));
    row->addWidget(title);
    row->addStretch(1);
    m_close = ViewParts::closeButton(header);
    m_close->setAccessibleName(tr("閉じる"));
    // The header's close button goes through reject, the same path as Escape and "閉じる".
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(m_close);
    return header;
}

QWidget *ExportSheet::buildFormats()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(kSideMargin, 12, kSideMargin, 12);
    column->setSpacing(10);
    column->addWidget(ViewParts::label(
        tr("エクスポート形式"), kSubheadlinePixelSize, QFont::Medium, ColorToken::SecondaryText, section));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_formats = new QButtonGroup(this);
    m_formats->setExclusive(true);
    for (const ExportFormat format : ExportFormat::allCases()) {
        auto *button = new FormatButton(format, section);
        // Each button's id is its format's value, so idClicked turns the id back into a format and
        // showFormat finds the button by the same id.
        m_formats->addButton(button, int(format.value()));
        buttons->addWidget(button, 1);
    }
    // A click only asks the model; showFormat sets the checked state when the model reports the
    // change.
    connect(m_formats, &QButtonGroup::idClicked, this,
        [this](int id) { m_model->select(ExportFormat::Value(id)); });
    column->addLayout(buttons);

    m_description
        = ViewParts::label(QString(), kCaptionPixelSize, QFont::Normal, ColorToken::TertiaryText, section);
    m_description->setObjectName(QStringLiteral("formatDescription"));
    m_description->setWordWrap(true);
    column->addWidget(m_description);
    return section;
}

QWidget *ExportSheet::buildPreview()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(kSideMargin, 12, kSideMargin, 12);
    column->setSpacing(6);

    auto *caption = new QHBoxLayout;
    caption->addWidget(ViewParts::label(
        tr("プレビュー"), kSubheadlinePixelSize, QFont::Medium, ColorToken::SecondaryText, section));
    caption->addStretch(1);
    m_count
        = ViewParts::label(QString(), kCaptionPixelSize, QFont::Normal, ColorToken::TertiaryText, section);
    m_count->setObjectName(QStringLiteral("characterCount"));
    // Fixed-width digits keep the count label from shifting width as the number changes.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(kCaptionPixelSize);
    m_count->setFont(digits);
    caption->addWidget(m_count);
    column->addLayout(caption);

    auto *panel = new PreviewFrame(section);
    auto *inside = new QVBoxLayout(panel);
    inside->setContentsMargins(1, 1, 1, 1);
    // Page 0 holds the edit, page 1 the busy indicator; showBusy chooses between them.
    m_previewStack = new QStackedWidget(panel);

    m_preview = new QPlainTextEdit(m_previewStack);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setReadOnly(true);
    // Read-only, yet text can still be selected with mouse and keyboard for partial copying.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setVerticalScrollBar(new ThinScrollBar(m_preview));
    m_preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside words when needed, so lines without spaces, such as Japanese text or long
    // links, still wrap to the width.
    m_preview->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Japanese from the monospaced CJK face (fonts-noto-cjk), so that it keeps to the grid
    // instead of falling back to a proportional one.
    fixed.setFamilies({fixed.family(), QStringLiteral("Noto Sans Mono CJK JP")});
    fixed.setPixelSize(kPreviewPixelSize);
    m_preview->setFont(fixed);
    // The panel's rounded fill shows through.
    m_preview->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_preview->viewport()->setAutoFillBackground(false);
    m_previewStack->addWidget(m_preview);

    auto *busy = new QWidget(m_previewStack);
    auto *busyColumn = new QVBoxLayout(busy);
    m_progress = new QProgressBar(busy);
    m_progress->setObjectName(QStringLiteral("progress"));
    // A 0..0 range makes the bar an indeterminate busy animation.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(200);
    busyColumn->addStretch(1);
    busyColumn->addWidget(m_progress, 0, Qt::AlignHCenter);
    busyColumn->addStretch(1);
    m_previewStack->addWidget(busy);

    inside->addWidget(m_previewStack);
    column->addWidget(panel, 1);
    return section;
}

QWidget *ExportSheet::buildErrorRow()
{
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("saveErrorRow"));
    auto *outer = new QHBoxLayout(m_errorRow);
    outer->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    auto *plate = new RoundedPanel(ColorToken::Red, 0.10, 6, m_errorRow);
    auto *row = new QHBoxLayout(plate);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    auto *icon = new QLabel(plate);
    icon->setPixmap(Icons::icon(QStringLiteral("exclamationmark.triangle.fill"), ColorToken::Yellow)
                        .pixmap(QSize(14, 14), devicePixelRatioF()));
    row->addWidget(icon);
    m_errorText = ViewParts::label(QString(), kCaptionPixelSize, QFont::Normal, ColorToken::Text, plate);
    m_errorText->setObjectName(QStringLiteral("saveErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_errorText, 1);
    m_errorClose = new QToolButton(plate);
    m_errorClose->setObjectName(QStringLiteral("saveErrorClose"));
    m_errorClose->setAutoRaise(true);
    m_errorClose->setIcon(Icons::icon(QStringLiteral("xmark"), ColorToken::SecondaryText));
    m_errorClose->setIconSize(QSize(10, 10));
    m_errorClose->setAccessibleName(tr("閉じる"));
    // Only clears the model's error; the row then hides through saveErrorChanged and showError.
    connect(m_errorClose, &QToolButton::clicked, m_model, &ExportSheetViewModel::clearSaveError);
    row->addWidget(m_errorClose);
    outer->addWidget(plate);
    return m_errorRow;
}

QWidget *ExportSheet::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(kSideMargin, 14, kSideMargin, 14);
    row->setSpacing(12);
    m_dismiss = footerButton(tr("閉じる"), QStringLiteral("dismissButton"), footer);
    m_dismiss->setMinimumWidth(80 + 2 * 8);
    connect(m_dismiss, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_dismiss);
    row->addStretch(1);
    // Text and icon are set by showCopied, from the model's copied state.
    m_copy = footerButton(QString(), QStringLiteral("copyButton"), footer);
    connect(m_copy, &QPushButton::clicked, m_model, &ExportSheetViewModel::copy);
    row->addWidget(m_copy);
    m_save = footerButton(tr("ファイルに保存"), QStringLiteral("saveButton"), footer);
    m_save->setIcon(Icons::icon(QStringLiteral("square.and.arrow.down")));
    m_save->setToolTip(tr("ファイルに保存") + QStringLiteral(" (Ctrl+S)"));
    connect(m_save, &QPushButton::clicked, this, &ExportSheet::saveToFile);
    row->addWidget(m_save);
    return footer;
}

void ExportSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The model's start returns early after its first call, so showing the sheet again does not
    // regenerate the document.
    m_model->start();
}

QFileDialog *ExportSheet::saveDialog() const
{
    // A QPointer, so this reads null once the dialog has closed and deleted itself.
    return m_saveDialog;
}

FormatButton *ExportSheet::formatButton(int index) const
{
    // `index` is the button's id, the format's value, not its position in the row.
    return static_cast<FormatButton *>(m_formats->button(index));
}

void ExportSheet::showFormat()
{
    const ExportFormat format = m_model->selectedFormat();
    // Skips the write when the button is already checked or no button has that id.
    if (QAbstractButton *button = m_formats->button(int(format.value())); button && !button->isChecked())
        button->setChecked(true);
    m_description->setText(format.descriptionText());
}

void ExportSheet::showDocument()
{
    // Each call takes a new number; only the document built for the latest one is installed.
    // Example: two documents land in quick succession as generations 4 and 5; if 4's layout
    // finishes last, showPreview sees 4 ≠ 5 and deletes it.
    const quint64 generation = ++m_previewGeneration;
    m_previewPending = true;
    // Pending keeps the progress page up after the model has finished, until the laid-out document
    // arrives.
    showBusy();
    QFuture<QTextDocument *> building
        = QtConcurrent::run(&previewDocument, m_model->previewText(), m_preview->font(), thread());
    // Lands on the application object, so that a document finished after the sheet closed is
    // still deleted.
    building.then(QCoreApplication::instance(),
        [sheet = QPointer<ExportSheet>(this), generation](QTextDocument *document) {
            // With the sheet gone the parentless document has no other owner, so it is deleted
            // here.
            if (sheet)
                sheet->showPreview(generation, document);
            else
                delete document;
        });
}

void ExportSheet::showPreview(quint64 generation, QTextDocument *document)
{
    // A newer document is on its way.
    if (generation != m_previewGeneration) {
        delete document;
        return;
    }
    // The edit deletes the document it made itself; the ones made here are deleted here.
    QPointer<QTextDocument> previous = m_preview->document();
    const bool madeHere = previous && previous->parent() == m_preview;
    // Parented to the edit, so the installed document also goes when the edit is destroyed.
    document->setParent(m_preview);
    m_preview->setDocument(document);
    if (madeHere)
        delete previous.data();
    m_previewPending = false;
    showBusy();
}

void ExportSheet::showBusy()
{
    const bool generating = m_model->isGenerating();
    // Example: the model has finished (generating false) but the layout is still pending, so page
    // 1, the progress bar, stays.
    m_previewStack->setCurrentIndex(generating || m_previewPending ? 1 : 0);
    // Blank while generating; a count of 1234 shows as "1234文字".
    m_count->setText(generating ? QString() : QString::number(m_model->characterCount()) + tr("文字"));
    m_copy->setEnabled(m_model->canCopy());
    m_save->setEnabled(m_model->canSave());
}

void ExportSheet::showCopied()
{
    const bool copied = m_model->isCopied();
    // The model clears the copied flag two seconds after each copy, turning icon and text back.
    m_copy->setIcon(Icons::icon(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc")));
    m_copy->setText(copied ? tr("コピー済み") : tr("クリップボードにコピー"));
}

void ExportSheet::showError()
{
    const std::optional<QString> &error = m_model->saveError();
    // Empty text when there is no error; the row is hidden in that case as well.
    m_errorText->setText(error.value_or(QString()));
    m_errorRow->setVisible(error.has_value());
}

void ExportSheet::saveToFile()
{
    // At most one save dialog at a time; also refused while generating or saving.
    if (!m_model->canSave() || m_saveDialog)
        return;
    // Name filter and extension follow the format selected now, matching the proposed file name.
    const ExportFileFormat details = ExportFileFormat::of(m_model->selectedFormat());
    auto *dialog = new QFileDialog(this, tr("エクスポート先を選択"));
    dialog->setObjectName(QStringLiteral("exportSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::FileName, tr("ファイル名:"));
    dialog->setNameFilter(details.nameFilter);
    // The suffix is appended when a typed name has none.
    dialog->setDefaultSuffix(details.extension);
    // This run's last export folder, else Documents, else the home folder.
    dialog->setDirectory(ExportSheetViewModel::saveFolder());
    dialog->selectFile(m_model->proposedFileName());
    // The sheet takes no input while the dialog is open: the file gets the document shown now.
    connect(dialog, &QFileDialog::fileSelected, m_model, &ExportSheetViewModel::saveTo);
    // Held in a QPointer, so it clears itself when the dialog closes and deletes itself, letting
    // the next save open a new one.
    m_saveDialog = dialog;
    dialog->open();
}
