/*
 * Builds a fixed-size, window-modal dialog with three tabs of setting rows for one session, all
 * sharing one view model that the dialog owns. A static table of sections decides which keys
 * appear and in what order. The constructor turns each spec into a SessionSettingRow and records
 * it both by key and in display order. Each time the program shows the dialog, the model loads the
 * session's values, and every change signal from the model refreshes all rows. setSelectedTab
 * keeps the segmented picker and the stacked pages on the same index.
 */
#include "ui/sessions/SessionSettingsSheet.h"

#include "ui/common/Icons.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"
#include "ui/sessions/SessionSettingRow.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Kind = SessionSettingRow::Kind;

// A heading with its rows. The title is kept as raw text marked for translation and is translated
// only when its heading label is made.
struct Section
{
    const char *title;
    QList<SessionSettingRow::Spec> rows;
};

// These helpers fill only the fields their kind uses; the range and the unit stay zero or empty.
SessionSettingRow::Spec toggle(const char *key, const QString &label)
{
    return {QString::fromLatin1(key), label, Kind::Toggle, 0, 0, {}};
}

SessionSettingRow::Spec stepper(const char *key, const QString &label, qint64 minimum, qint64 maximum)
{
    return {QString::fromLatin1(key), label, Kind::Stepper, minimum, maximum, {}};
}

SessionSettingRow::Spec number(const char *key, const QString &label, const QString &unit)
{
    return {QString::fromLatin1(key), label, Kind::Number, 0, 0, unit};
}

// The three tabs' sections in display order. Only these keys can be overridden here; the
// additional directories are edited in the workspace panel.
QList<QList<Section>> pages()
{
    // Labels and units are translated at once in the sheet's context, unlike the section titles.
    const auto tr = [](const char *text) { return SessionSettingsSheet::tr(text); };
    // The outer list has three entries, one for each tab value 0, 1 and 2. Every key appears only
    // once across all pages, so the key map below holds each row exactly once.
    return {
        {
            {QT_TR_NOOP("メッセージ"), {number("message.maxCharacters", tr("最大文字数"), tr("文字"))}},
            {QT_TR_NOOP("リアクション"),
                {toggle("reactions.enabled", tr("リアクション機能を有効にする")),
                    toggle("reactions.fromUser", tr("ユーザーからのリアクションを許可"))}},
            {QT_TR_NOOP("自律発言"),
                {toggle("autonomous.enabled", tr("自律発言を有効にする")),
                    stepper("autonomous.maxSpeakersPerRound", tr("最大発言者数/ラウンド"), 1, 10),
                    stepper("autonomous.maxRecursionDepth", tr("最大再帰深度"), 0, 5),
                    stepper("autonomous.maxPerUserMessage", tr("最大発言数/メッセージ"), 1, 20),
                    number("autonomous.cooldownMs", tr("クールダウン"), QStringLiteral("ms"))}},
        },
        {
            {QT_TR_NOOP("ファシリテーター設定"),
                {toggle("facilitator.gateAutonomous", tr("自律発言をゲートする")),
                    toggle("facilitator.autoSummarize", tr("自動要約を有効にする")),
                    stepper("facilitator.maxRetries", tr("最大リトライ回数"), 0, 5)}},
        },
        {
            {QT_TR_NOOP("コンテキスト管理"),
                {stepper("context.maxMessages", tr("最大メッセージ数"), 5, 100),
                    stepper("context.summaryThreshold", tr("要約閾値"), 5, 100),
                    number("context.maxTokenEstimate", tr("最大推定トークン数"), QString()),
                    toggle("context.includeReactions", tr("コンテキストにリアクションを含める")),
                    toggle("context.includeAutonomous", tr("コンテキストに自律発言を含める"))}},
            {QT_TR_NOOP("CLI"), {number("cli.timeoutMs", tr("タイムアウト"), QStringLiteral("ms"))}},
            {QT_TR_NOOP("メモリー"),
                {toggle("memory.enabled", tr("メモリー機能を有効にする")),
                    toggle("memory.extractAfterResponse", tr("応答後にメモリーを抽出"))}},
        },
    };
}

void setTextColour(QWidget *widget, ColorToken token)
{
    // Changes only the text role of the widget's own palette.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ThemeColors::current(token));
    widget->setPalette(palette);
}

} // namespace

SessionSettingsSheet::SessionSettingsSheet(
    const QString &sessionId, DatabaseManager &storage, QWidget *parent)
    : QDialog(parent)
    , m_sessionId(sessionId)
    , m_model(new SessionSettingsViewModel(storage, this))
{
    setObjectName(QStringLiteral("sessionSettingsSheet"));
    setWindowTitle(tr("セッション設定"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kSize, kSize);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 8);
    auto *title = new QLabel(tr("セッション設定"), this);
    title->setObjectName(QStringLiteral("title"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    m_close = ViewParts::closeButton(this);
    m_close->setAccessibleName(tr("閉じる"));
    // Closing rejects the dialog; the rows pass every change to the model as it happens, so
    // nothing is left to apply.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    stack->addLayout(header);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(20, 0, 20, 8);
    // Each segment's value is its page index as text, and picked turns it back into a number with
    // toInt.
    m_tabs = new SegmentedPicker(
        {{tr("チャット"), QStringLiteral("0")}, {tr("ファシリテーター"), QStringLiteral("1")},
            {tr("詳細"), QStringLiteral("2")}},
        this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    for (int page = 0; page < m_tabs->count(); ++page)
        m_tabs->segment(page)->setObjectName(QStringLiteral("tab%1").arg(page));
    m_tabs->setValue(QStringLiteral("0"));
    connect(m_tabs, &SegmentedPicker::picked, this,
        [this](const QString &page) { setSelectedTab(page.toInt()); });
    tabs->addWidget(m_tabs);
    stack->addLayout(tabs);

    stack->addWidget(ViewParts::divider(this));

    m_pages = new QStackedWidget(this);
    // One scrolling page for each entry of pages(), added in order, so the stack index equals the
    // tab index.
    for (const QList<Section> &sections : pages()) {
        auto *scroll = new QScrollArea(m_pages);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Rows scroll only vertically, and the content is resized to the width of the viewport.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget(scroll);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(0);
        for (const Section &section : sections) {
            auto *block = new QVBoxLayout;
            block->setSpacing(8);
            block->setContentsMargins(0, 8, 0, 8);
            // Translates, in the sheet's context, the title that the table marked for translation.
            auto *heading = new QLabel(tr(section.title), content);
            heading->setObjectName(QStringLiteral("sectionTitle"));
            QFont semibold = heading->font();
            semibold.setWeight(QFont::DemiBold);
            semibold.setPointSizeF(semibold.pointSizeF() * 0.92);
            heading->setFont(semibold);
            setTextColour(heading, ColorToken::SecondaryText);
            block->addWidget(heading);
            for (const SessionSettingRow::Spec &spec : section.rows) {
                // Each row reads the model once when it is built, before showEvent has loaded this
                // session.
                auto *row = new SessionSettingRow(spec, *m_model, content);
                // The key map serves lookups, and the list keeps the display order used when
                // refreshing.
                m_rows.insert(spec.key, row);
                m_rowList.append(row);
                block->addWidget(row);
            }
            column->addLayout(block);
        }
        column->addStretch(1);
        scroll->setWidget(content);
        m_pages->addWidget(scroll);
    }
    stack->addWidget(m_pages, 1);

    // Rows follow the model: a write, a reset or a load shows everywhere at once.
    connect(m_model, &SessionSettingsViewModel::sessionOverridesChanged, this,
        &SessionSettingsSheet::refreshRows);
    // Changes to the inherited settings refresh the rows too, because the effective value of any
    // key without an override follows them.
    connect(
        m_model, &SessionSettingsViewModel::globalSettingsChanged, this, &SessionSettingsSheet::refreshRows);

    // The dialog starts on the first page, and setSelectedTab sets the picker to match.
    setSelectedTab(0);
}

SessionSettingsSheet *SessionSettingsSheet::present(
    const QString &sessionId, DatabaseManager &storage, QWidget *parent)
{
    auto *sheet = new SessionSettingsSheet(sessionId, storage, parent);
    // The sheet is freed on close; open() shows it window-modal and returns at once.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void SessionSettingsSheet::setSelectedTab(int tab)
{
    // The picker is updated here as well, so a call from code and a click end in the same state.
    m_selectedTab = tab;
    const int page = shownPage();
    m_pages->setCurrentIndex(page);
    m_tabs->setValue(QString::number(page));
}

int SessionSettingsSheet::shownPage() const
{
    // Any value other than 0 or 1 shows the third page: 5 shows page 2, while m_selectedTab keeps
    // 5.
    return m_selectedTab == 0 || m_selectedTab == 1 ? m_selectedTab : 2;
}

QAbstractButton *SessionSettingsSheet::tabButton(int page) const
{
    return m_tabs->segment(page);
}

void SessionSettingsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each time it comes on screen (not when the window is merely restored).
    if (!event->spontaneous())
        m_model->load(m_sessionId);
}

void SessionSettingsSheet::refreshRows()
{
    // as_const stops the list from detaching during the loop, and each row reads the model again.
    for (SessionSettingRow *row : std::as_const(m_rowList))
        row->refresh();
}
