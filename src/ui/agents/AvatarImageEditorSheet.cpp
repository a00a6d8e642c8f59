/*
 * Drives the image editor sheet. On the first non-spontaneous show it queues askForFile. A picked
 * path goes to loadSource, which decodes it on a worker through readSource and then either hands
 * the image to the crop area and enables apply, or shows a warning that closes the sheet once it
 * is dismissed. The slider feeds scale() into the crop area. apply renders the crop with that
 * scale and the area's committed offset, writes it as a PNG, and accepts with the new custom
 * avatar.
 */
#include "ui/agents/AvatarImageEditorSheet.h"

#include "common/Detach.h"
#include "common/Error.h"
#include "ui/agents/AvatarCropArea.h"
#include "ui/agents/AvatarFiles.h"
#include "ui/agents/CircularAvatar.h"
#include "ui/common/Icons.h"
#include "ui/common/ViewParts.h"

#include <QCoro/QCoroFuture>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <optional>

Q_LOGGING_CATEGORY(lcAvatarEditor, "colloquin.AvatarImageEditor")

namespace {

// The slider range below is therefore 50 to 400, with 100 meaning scale 1.0.
constexpr int kSliderSteps = 100; // slider units per 1.0 of scale
// The output never needs more: at scale 4 the circle shows a quarter of the shorter side.
constexpr int kMaxSourceShorterSide = 1024;

// A null image means the read failed, and failure then holds the text to show.
struct Loaded
{
    QImage image;
    QString failure;
};

// Reads and checks the picked file on a worker thread; big images come back with their
// shorter side at most 1024 px.
Loaded readSource(const QString &path)
{
    try {
        QImage image = AvatarFiles::readCheckedImage(path);
        // Works from the shorter side: 3000 × 2000 gives k = 0.512, so the image becomes 1536 ×
        // 1024. Both sides are rounded on their own, which is why IgnoreAspectRatio takes the
        // exact sizes.
        const int shorter = qMin(image.width(), image.height());
        if (shorter > kMaxSourceShorterSide) {
            const double k = double(kMaxSourceShorterSide) / shorter;
            image = image.scaled(qRound(image.width() * k), qRound(image.height() * k), Qt::IgnoreAspectRatio,
                Qt::SmoothTransformation);
        }
        return {image, {}};
    } catch (const Error &error) {
        // Any Error, including AvatarImportError, becomes text here, because the worker's result
        // crosses the future as a plain value.
        return {{}, error.description()};
    }
}

QLabel *symbol(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The icon is drawn at 16 × 16 px in the theme's secondary text colour.
    label->setPixmap(Icons::icon(name, ColorToken::SecondaryText).pixmap(16, 16));
    return label;
}

} // namespace

AvatarImageEditorSheet::AvatarImageEditorSheet(AgentAvatar avatar, QWidget *parent)
    : QDialog(parent)
    , m_avatar(std::move(avatar))
{
    setObjectName(QStringLiteral("avatarImageEditorSheet"));
    setWindowTitle(tr("画像を編集"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 12, 0, 12);
    stack->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    header->addWidget(ViewParts::label(tr("画像を編集"), 14, QFont::DemiBold, ColorToken::Text, this));
    header->addStretch(1);
    m_close = ViewParts::closeButton(this);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    stack->addLayout(header);

    m_area = new AvatarCropArea(this);
    stack->addWidget(m_area, 0, Qt::AlignHCenter);

    auto *zoom = new QHBoxLayout;
    zoom->setContentsMargins(30, 0, 30, 0);
    zoom->addWidget(symbol(QStringLiteral("magnifyingglass.circle"), this));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("scaleSlider"));
    m_slider->setRange(int(kMinScale * kSliderSteps), int(kMaxScale * kSliderSteps));
    m_slider->setValue(kSliderSteps);
    // Each slider step rescales the crop area at once; the value is only read again by apply.
    connect(m_slider, &QSlider::valueChanged, this, [this] { m_area->setScale(scale()); });
    zoom->addWidget(m_slider, 1);
    zoom->addWidget(symbol(QStringLiteral("magnifyingglass.circle.fill"), this));
    stack->addLayout(zoom);
    stack->addStretch(1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 0, 16, 0);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    m_apply = new QPushButton(tr("適用"), this);
    m_apply->setObjectName(QStringLiteral("applyButton"));
    m_apply->setDefault(true);
    // Disabled until loadSource has a decoded image.
    m_apply->setEnabled(false);
    connect(m_apply, &QPushButton::clicked, this, &AvatarImageEditorSheet::apply);
    footer->addWidget(m_apply);
    stack->addLayout(footer);
}

double AvatarImageEditorSheet::scale() const
{
    // Slider units to scale: a value of 250 gives 2.5.
    return double(m_slider->value()) / kSliderSteps;
}

void AvatarImageEditorSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring the window. Because
    // of m_asked, the file dialog opens only once, on the first show the program itself triggers.
    if (m_asked || event->spontaneous())
        return;
    m_asked = true;
    // Once the sheet is up: the file dialog is the sheet's own child and needs it shown.
    QTimer::singleShot(0, this, &AvatarImageEditorSheet::askForFile);
}

void AvatarImageEditorSheet::askForFile()
{
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("avatarFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg")});
    // A confirmed file arrives through fileSelected before the dialog finishes; every other end
    // (cancelled, or confirmed without a file) closes the sheet.
    auto picked = std::make_shared<bool>(false);
    connect(dialog, &QFileDialog::fileSelected, this, [this, picked](const QString &path) {
        if (path.isEmpty())
            return;
        *picked = true;
        // Starts loadSource without waiting for it; the result arrives later through sourceLoaded.
        detach(loadSource(path), lcAvatarEditor(), QStringLiteral("reading an avatar image"));
    });
    connect(dialog, &QFileDialog::finished, this, [this, picked] {
        // Runs after fileSelected, so a confirmed file has already set picked and the sheet stays
        // open.
        if (!*picked)
            reject();
    });
    m_fileDialog = dialog;
    dialog->open();
}

QCoro::Task<> AvatarImageEditorSheet::loadSource(QString path)
{
    // The sheet can be closed and deleted while the worker reads. self is then null and nothing
    // else is touched.
    QPointer<AvatarImageEditorSheet> self(this);
    QFuture<Loaded> reading = QtConcurrent::run(readSource, path);
    Loaded loaded = co_await reading;
    if (!self)
        co_return;
    if (loaded.image.isNull()) {
        // closeAfter is true: a file that cannot be read ends the sheet once its warning is
        // dismissed.
        showWarning(loaded.failure, true);
        Q_EMIT sourceLoaded(false);
        co_return;
    }
    m_area->setImage(loaded.image);
    m_apply->setEnabled(true);
    Q_EMIT sourceLoaded(true);
}

void AvatarImageEditorSheet::apply()
{
    // apply is public, so it can be called before any image has loaded; in that case it does
    // nothing.
    if (m_area->image().isNull())
        return;
    // Uses the committed offset only; a drag that is still in progress does not count.
    const QImage output = renderCircularAvatar(m_area->image(), scale(), m_area->offset());
    QString name;
    try {
        name = AvatarFiles::writeCustomPng(output);
    } catch (const Error &error) {
        // closeAfter is false: after a failed write the sheet stays open with m_avatar unchanged.
        showWarning(error.description(), false);
        return;
    }
    m_avatar = AgentAvatar::custom(name);
    Q_EMIT avatarChanged(m_avatar);
    accept();
}

void AvatarImageEditorSheet::showWarning(const QString &text, bool closeAfter)
{
    // Only one warning is shown at a time; a newer one replaces the older.
    if (m_warning)
        m_warning->close();
    auto *box = new QMessageBox(QMessageBox::Warning, tr("画像を編集"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("avatarImageWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Only for read failures: dismissing the box then rejects the sheet.
    if (closeAfter)
        connect(box, &QMessageBox::finished, this, &QDialog::reject);
    m_warning = box;
    box->open();
}
