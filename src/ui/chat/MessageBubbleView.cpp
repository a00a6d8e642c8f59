#include "ui/chat/MessageBubbleView.h"

#include "common/Error.h"
#include "storage/DatabaseManager.h"
#include "ui/agents/AgentProfilePopover.h"
#include "ui/agents/AvatarView.h"
#include "ui/chat/AttachmentCardView.h"
#include "ui/chat/BubbleBackground.h"
#include "ui/chat/BubbleText.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/EmojiPickerView.h"
#include "ui/chat/InlineMarkdown.h"
#include "ui/chat/MarkdownContentView.h"
#include "ui/chat/MarkdownTextView.h"
#include "ui/chat/ProcessDetailSheet.h"
#include "ui/chat/ReactionGroup.h"
#include "ui/chat/WorkspaceArtifactCardView.h"
#include "ui/common/Icons.h"
#include "ui/common/PopoverHost.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 34;

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    ChatStyle::setTextColor(label, color);
    return label;
}

// The author's place when no member wrote the message: a grey circle with a gear.
class PlaceholderAvatar : public QWidget
{
public:
    explicit PlaceholderAvatar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kAvatarSize, kAvatarSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::color(ColorToken::Gray, 0.3));
        painter.drawEllipse(QRectF(rect()));
        const QPixmap gear
            = Icons::icon(QStringLiteral("gearshape"), ColorToken::SecondaryText).pixmap(14, 14);
        painter.drawPixmap((width() - 14) / 2, (height() - 14) / 2, gear);
    }
};

} // namespace

MessageBubbleView::MessageBubbleView(Message message, QString agentName, std::optional<Agent> agent,
    std::optional<Session> session, bool isDebugMode, const ChatEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_agentName(std::move(agentName))
    , m_agent(std::move(agent))
    , m_session(std::move(session))
    , m_isDebugMode(isDebugMode)
    , m_environment(environment)
{
    const bool isUser = m_message.role == MessageRole::User;
    const QStringList names = m_session ? m_session->mentionableNames() : QStringList();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_column = new QWidget(this);
    m_column->setAttribute(Qt::WA_Hover);
    m_column->installEventFilter(this);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const Qt::Alignment side = isUser ? Qt::AlignRight : Qt::AlignLeft;
    column->addWidget(buildHeader(isUser), 0, side);

    const bool mentionsUser
        = !isUser && BubbleText::mentionsUser(m_message.content, m_session ? &*m_session : nullptr);
    m_bubble = new BubbleBackground(isUser ? BubbleBackground::Kind::User
            : mentionsUser                 ? BubbleBackground::Kind::OtherMentioningUser
                                           : BubbleBackground::Kind::Other,
        m_column);
    m_bubble->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_bubble, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = createContextMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_bubble->mapToGlobal(position));
    });
    auto *content = new QVBoxLayout(m_bubble);
    content->setSpacing(6);
    if (isUser)
        content->setContentsMargins(12, 8, 12, 8);
    else
        content->setContentsMargins(18, 8, 12, 8); // 10 of the 18 lie over the tail strip
    for (const MessageAttachment &attachment : m_message.attachments)
        content->addWidget(new AttachmentCardView(attachment, m_environment, m_bubble));
    if (!isUser && m_message.metadata.workspaceFiles && !m_message.metadata.workspaceFiles->isEmpty()) {
        auto *files = new QVBoxLayout;
        files->setSpacing(4);
        auto *title = new QHBoxLayout;
        title->setSpacing(4);
        auto *hammer = new QLabel(m_bubble);
        hammer->setPixmap(Icons::icon(QStringLiteral("hammer"), ColorToken::Orange).pixmap(10, 10));
        title->addWidget(hammer);
        title->addWidget(makeLabel(tr("生成ファイル"), ChatStyle::font(10, QFont::Medium),
            ChatStyle::color(ColorToken::Orange), m_bubble));
        title->addStretch(1);
        files->addLayout(title);
        for (const WorkspaceArtifact &artifact : *m_message.metadata.workspaceFiles)
            files->addWidget(new WorkspaceArtifactCardView(artifact, m_environment, m_bubble));
        content->addLayout(files);
    }
    if (isUser) {
        InlineText text {m_message.content, {}};
        highlightMentions(text, names);
        m_userText = new MarkdownTextView(
            text, ChatStyle::font(13), ChatStyle::color(ColorToken::Text), nullptr, m_bubble);
        content->addWidget(m_userText);
    } else {
        m_content = new MarkdownContentView(m_message.content, names, m_environment, m_bubble);
        content->addWidget(m_content);
    }
    column->addWidget(m_bubble, 0, side);
    column->addWidget(buildReactions(isUser ? 0 : 15), 0, side);

    if (isUser) {
        row->addSpacing(60);
        row->addStretch(1);
        row->addWidget(m_column, 0, Qt::AlignTop);
    } else {
        if (m_agent) {
            m_avatar = new AvatarView(m_agent->avatar, kAvatarSize, this);
            m_avatar->setCursor(Qt::PointingHandCursor);
            m_avatar->installEventFilter(this);
        } else {
            m_avatar = new PlaceholderAvatar(this);
        }
        row->addWidget(m_avatar, 0, Qt::AlignTop);
        row->addWidget(m_column, 0, Qt::AlignTop);
        row->addStretch(1);
        row->addSpacing(60);
    }
    m_column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QWidget *MessageBubbleView::buildHeader(bool isUser)
{
    auto *header = new QWidget(m_column);
    auto *line = new QHBoxLayout(header);
    line->setContentsMargins(isUser ? 0 : 15, 0, 0, 0);
    line->setSpacing(4);
    const QString time = BubbleText::formatTime(m_message.createdAt);
    const QFont timeFont = ChatStyle::font(9);
    const QColor tertiary = ChatStyle::color(ColorToken::TertiaryText);
    const QColor secondary = ChatStyle::color(ColorToken::SecondaryText);
    if (isUser) {
        const QString userName
            = m_session && !m_session->userName.isEmpty() ? m_session->userName : tr("You");
        m_time = makeLabel(time, timeFont, tertiary, header);
        m_name = makeLabel(userName, ChatStyle::font(10, QFont::Medium), secondary, header);
        line->addWidget(m_time);
        line->addWidget(m_name);
        return header;
    }
    const QString name = m_message.role == MessageRole::System ? tr("System") : m_agentName;
    m_name = makeLabel(name, ChatStyle::font(12, QFont::Medium), secondary, header);
    line->addWidget(m_name);
    if (m_agent && m_agent->isFacilitator) {
        const QColor orange = ChatStyle::color(ColorToken::Orange);
        m_badge = new QLabel(header);
        m_badge->setTextFormat(Qt::PlainText);
        m_badge->setText(tr("Facilitator"));
        m_badge->setFont(ChatStyle::font(8, QFont::Medium));
        ChatStyle::setTextColor(m_badge, orange);
        const QColor fill = ChatStyle::color(ColorToken::Orange, 0.1);
        m_badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 6px; "
                                              "padding: 1px 4px; }")
                                   .arg(fill.red())
                                   .arg(fill.green())
                                   .arg(fill.blue())
                                   .arg(fill.alphaF(), 0, 'f', 3));
        auto *crownIcon = new QLabel(header);
        crownIcon->setPixmap(Icons::icon(QStringLiteral("crown.fill"), orange).pixmap(7, 7));
        line->addWidget(crownIcon);
        line->addWidget(m_badge);
    }
    if (m_message.metadata.executionTimeMs) {
        m_executionTime
            = makeLabel(QString::number(*m_message.metadata.executionTimeMs) + QStringLiteral("ms"), timeFont,
                tertiary, header);
        line->addWidget(m_executionTime);
    }
    m_time = makeLabel(time, timeFont, tertiary, header);
    line->addWidget(m_time);
    return header;
}

QWidget *MessageBubbleView::buildReactions(int leadingPadding)
{
    auto *reactions = new QWidget(m_column);
    auto *line = new QHBoxLayout(reactions);
    line->setContentsMargins(leadingPadding, 0, 0, 0);
    line->setSpacing(4);
    const QColor chipFill = ChatStyle::color(ColorToken::SecondaryText, 0.1);
    const QString chipStyle = QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 9px; "
                                             "padding: 2px 6px; }")
                                  .arg(chipFill.red())
                                  .arg(chipFill.green())
                                  .arg(chipFill.blue())
                                  .arg(chipFill.alphaF(), 0, 'f', 3);
    for (const ReactionGroup &group :
        ReactionGroup::group(m_message.reactions, m_session ? &*m_session : nullptr)) {
        QLabel *chip
            = makeLabel(group.chipText(), ChatStyle::font(12), ChatStyle::color(ColorToken::Text), reactions);
        chip->setToolTip(group.tooltip());
        chip->setStyleSheet(chipStyle);
        line->addWidget(chip);
        m_chips << chip;
    }
    m_emojiButton = new QToolButton(reactions);
    m_emojiButton->setAutoRaise(true);
    m_emojiButton->setIcon(Icons::icon(QStringLiteral("face.smiling"), ColorToken::SecondaryText));
    m_emojiButton->setIconSize(QSize(11, 11));
    m_emojiButton->setFixedSize(19, 19);
    const QColor material = ChatStyle::color(ColorToken::Control);
    m_emojiButton->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1,%2,%3,%4); border: none; "
                                                "border-radius: 9px; padding: 4px; }")
                                     .arg(material.red())
                                     .arg(material.green())
                                     .arg(material.blue())
                                     .arg(material.alphaF(), 0, 'f', 3));
    m_emojiOpacity = new QGraphicsOpacityEffect(m_emojiButton);
    m_emojiOpacity->setOpacity(0);
    m_emojiButton->setGraphicsEffect(m_emojiOpacity);
    connect(m_emojiButton, &QToolButton::clicked, this, &MessageBubbleView::openEmojiPicker);
    line->addWidget(m_emojiButton);
    return reactions;
}

qreal MessageBubbleView::emojiButtonOpacity() const
{
    return m_emojiOpacity->opacity();
}

void MessageBubbleView::setHovering(bool hovering)
{
    m_hovering = hovering;
    updateEmojiButton();
}

void MessageBubbleView::updateEmojiButton()
{
    const qreal target = m_hovering || (m_emojiPopover && m_emojiPopover->isVisible()) ? 1.0 : 0.0;
    auto *animation = new QPropertyAnimation(m_emojiOpacity, "opacity", this);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool MessageBubbleView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_column) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter)
            setHovering(true);
        else if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave)
            setHovering(false);
    } else if (watched == m_avatar && m_agent && event->type() == QEvent::MouseButtonRelease) {
        showAgentProfile();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QMenu *MessageBubbleView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(
        Icons::icon(QStringLiteral("doc.on.doc")), tr("Copy Text"), this, &MessageBubbleView::copyText);
    const bool hasProcess = m_message.role == MessageRole::Agent || m_message.role == MessageRole::Autonomous;
    if (m_isDebugMode && hasProcess) {
        const QString id = m_message.id;
        menu->addAction(Icons::icon(QStringLiteral("terminal")), tr("プロセス詳細を表示"), this, [this, id] {
            Q_EMIT processDetailsRequested(id);
            showProcessDetails();
        });
    }
    menu->addSeparator();
    menu->addAction(Icons::icon(QStringLiteral("trash"), ColorToken::Red), tr("Delete Message"), this,
        &MessageBubbleView::confirmDelete);
    return menu;
}

void MessageBubbleView::showProcessDetails()
{
    if (!m_environment.storage)
        return;
    std::optional<ProcessLog> log;
    try {
        log = m_environment.storage->processLogs().latestForMessage(m_message.id);
    } catch (const Error &) {
        return; // a failed lookup opens nothing, without a message
    }
    if (!log)
        return;
    auto *sheet = new ProcessDetailSheet(*log, m_agentName, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_processSheet = sheet;
    sheet->open();
}

void MessageBubbleView::copyText()
{
    QGuiApplication::clipboard()->setText(m_message.content);
}

void MessageBubbleView::openEmojiPicker()
{
    auto *picker = new EmojiPickerView(6, 32, 4);
    auto *host = new PopoverHost(picker, this);
    m_emojiPopover = host;
    connect(picker, &EmojiPickerView::selected, this, [this, host](const QString &emoji) {
        Q_EMIT reactionChosen(m_message.id, emoji);
        host->close();
    });
    connect(host, &PopoverHost::closed, this, [this, host] {
        host->deleteLater();
        updateEmojiButton();
    });
    host->popUp(m_emojiButton);
    updateEmojiButton();
}

void MessageBubbleView::confirmDelete()
{
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setText(tr("Delete this message?"));
    QPushButton *remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    const QString id = m_message.id;
    connect(remove, &QPushButton::clicked, this, [this, id] { Q_EMIT deleteConfirmed(id); });
    m_deleteConfirmation = box;
    box->open();
}

void MessageBubbleView::showAgentProfile()
{
    if (!m_agent)
        return;
    auto *host = new PopoverHost(new AgentProfilePopover(*m_agent), this);
    m_profilePopover = host;
    connect(host, &PopoverHost::closed, host, &QObject::deleteLater);
    host->popUp(m_avatar);
}
