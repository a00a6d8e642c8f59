/*
 * Builds, lays out, paints and hit-tests one chat message row. The constructor turns the message
 * into a flat list of text pieces: header labels, card entries, Markdown blocks with their
 * code-block labels and table cells, show-more labels and reaction chips. Member indices into that
 * list record where each piece sits. layout(width, cardSizes) then gives every piece, card, block
 * and chip its position, and keeps the result until the width or the card sizes change. paint,
 * paintBlock and the hit-test methods only read those positions, together with a caller-supplied
 * State that holds the selection, the copied flags and the horizontal scroll offsets of code and
 * table blocks. Positions are therefore only meaningful after layout has run.
 */
#include "ui/chat/MessageRowLayout.h"

#include "ui/agents/AvatarView.h"
#include "ui/chat/BubbleText.h"
#include "ui/chat/ChatLabelCache.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/InlineMarkdown.h"
#include "ui/chat/MarkdownBlockParser.h"
#include "ui/chat/MessageExcerpt.h"
#include "ui/chat/ReactionGroup.h"
#include "ui/common/BandedFill.h"
#include "ui/common/BubbleShape.h"
#include "ui/common/Icons.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QtMath>

#include <algorithm>

namespace {

constexpr int kRowSpacing = 8; // between the avatar and the column
constexpr int kColumnSpacing = 2; // header, bubble, reactions
constexpr int kOuterSpace = 60; // kept free on the side away from the bubble
constexpr int kHeaderIndent = 15; // header and reactions of others' messages
constexpr int kItemSpacing = 6; // between the bubble's parts and between Markdown blocks
// How far into a message a mention of the user colours its bubble. Further into a longer one (a
// tool's whole output) it is not looked for: that would cost the row time in proportion to the
// whole message, however little of it is shown.
constexpr qsizetype kMentionReach = 1 << 20;
constexpr int kQuoteIndent = 11; // bar and gap
// Every table cell, padding included, is at least this wide, so a one-letter cell still gets a
// column of usable width.
constexpr int kMinimumCellWidth = 60;
// A widening card grows to at least this width before the bubble's width stretches it further. The
// available width still caps it.
constexpr int kExpandingCardWidth = 240;
constexpr int kLabelLength = 64; // the longest one-line text shared between rows
constexpr int kBubbleStraightTop = 20; // below the tail and the top corners
constexpr int kChevronSize = 9; // beside "show more"

// All strings in this file are translated in the one MessageRowLayout context, whatever function
// they appear in.
QString tr(const char *text)
{
    return QCoreApplication::translate("MessageRowLayout", text);
}

// Passes the painter device's pixel ratio, or 1.0 when the painter has no device, and the rect's
// width as the icon size. drawPixmap then scales the pixmap into rect.
void drawSymbol(QPainter &painter, const QString &name, const QColor &color, const QRect &rect)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(rect, Icons::pixmap(name, color, rect.width(), ratio));
}

// Levels 1 to 3 each have their own size. Level 4 and every other value, including 0 or a negative
// level, share size 14 demi-bold.
QFont headingFont(int level)
{
    switch (level) {
    case 1:
        return ChatStyle::font(20, QFont::Bold);
    case 2:
        return ChatStyle::font(17, QFont::Bold);
    case 3:
        return ChatStyle::font(15, QFont::DemiBold);
    default:
        return ChatStyle::font(14, QFont::DemiBold);
    }
}

// Rounds each dimension up, so rects built from it never cut off a fractional pixel of text. For
// example, 10.2 x 15.0 becomes 11 x 15.
QSize ceilSize(const QSizeF &size)
{
    return {qCeil(size.width()), qCeil(size.height())};
}

// How much of a cut message is shown, in whole percent ("under 1%" below that).
QString shownShare(qsizetype shown, qsizetype total)
{
    // The multiplication is done in qint64 so large lengths cannot overflow, and integer division
    // truncates. 999 of 1000 gives 99, and 5 of 1000 gives 0, which selects the under-1% label. A
    // zero or negative total counts as 100 instead of dividing by zero.
    const qint64 percent = total > 0 ? qint64(shown) * 100 / total : 100;
    if (percent < 1)
        return tr("全体の 1% 未満を表示中");
    return tr("全体の %1% を表示中").arg(percent);
}

} // namespace

// Every piece is created here, once. layout only positions pieces, so a new width never re-parses
// the Markdown.
MessageRowLayout::MessageRowLayout(Inputs inputs)
    : m_inputs(std::move(inputs))
{
    build();
}

// Appends a piece and returns its index in m_pieces. The index fields (m_name, m_time, m_badge and
// so on) and the per-block lists store these indices, and -1 there means absent. This method only
// appends, so earlier indices stay valid.
int MessageRowLayout::addPiece(
    InlineText text, const QFont &font, const QColor &color, Piece::Role role, int block, bool wraps)
{
    // Colours the text layout uses for its inline ranges. A cached label has no ranges, so it
    // never needs them.
    const ChatTextLayout::Colors colors {
        ChatStyle::color(ColorToken::Accent),
        ChatStyle::color(ColorToken::Link),
        ChatStyle::color(ColorToken::Text, 0.08),
    };
    Piece piece;
    if (text.ranges.isEmpty() && !wraps && text.text.size() <= kLabelLength && !text.text.contains(u'\n')) {
        // Names, times, chips, button titles and short cells repeat from row to row; longer
        // texts (code) are the row's own, so the shared cache never holds them.
        piece.text = ChatLabelCache::label(text.text, font, color);
    } else {
        piece.text = std::make_shared<ChatTextLayout>(std::move(text), font, color, colors, wraps);
    }
    piece.role = role;
    piece.block = block;
    m_pieces.push_back(std::move(piece));
    return int(m_pieces.size()) - 1;
}

// Pieces are added in this order: the header, the card entries, the content, show more, then the
// chips. The five per-block lists (m_blocks, m_blockPieces, m_copyLabels, m_copiedLabels,
// m_languageLabels) each get exactly one entry per parsed block. A block index b is therefore
// valid in all five lists.
void MessageRowLayout::build()
{
    const Message &message = m_inputs.message;
    // The session is optional. Without one, the list of mentionable names is empty and BubbleText
    // and ReactionGroup receive a null pointer.
    const Session *session = m_inputs.session ? &*m_inputs.session : nullptr;
    const QStringList names = session ? session->mentionableNames() : QStringList();
    m_isUser = message.role == MessageRole::User;
    // The user's own messages are always the User kind. Other messages take the mention kind when
    // the first kMentionReach characters mention the user. std::min keeps first() within the
    // string's size.
    m_bubbleKind = m_isUser                                     ? BubbleKind::User
        : BubbleText::mentionsUser(QStringView(message.content).first(std::min(message.content.size(), kMentionReach)),
              session)
        ? BubbleKind::OtherMentioningUser
                                                               : BubbleKind::Other;
    const QColor text = ChatStyle::color(ColorToken::Text);
    const QColor secondary = ChatStyle::color(ColorToken::SecondaryText);
    const QColor tertiary = ChatStyle::color(ColorToken::TertiaryText);
    const QColor orange = ChatStyle::color(ColorToken::Orange);
    // Wraps a string as InlineText with no ranges, the form that addPiece may serve from the
    // shared label cache.
    const auto plain = [](const QString &value) { return InlineText {value, {}}; };
    const QString time = BubbleText::formatTime(message.createdAt);

    // The header.
    if (m_isUser) {
        // An empty user name in the session, or no session at all, falls back to the translated
        // "You".
        const QString userName = session && !session->userName.isEmpty() ? session->userName : tr("You");
        m_time = addPiece(plain(time), ChatStyle::font(9), tertiary, Piece::Role::Time, -1, false);
        m_name = addPiece(plain(userName), ChatStyle::font(10, QFont::Medium), secondary, Piece::Role::Name, -1, false);
    } else {
        // System messages get a fixed name. Every other role shows the agent name from the inputs
        // as it stands.
        const QString name = message.role == MessageRole::System ? tr("System") : m_inputs.agentName;
        m_name = addPiece(plain(name), ChatStyle::font(12, QFont::Medium), secondary, Piece::Role::Name, -1, false);
        if (m_inputs.agent && m_inputs.agent->isFacilitator)
            m_badge = addPiece(plain(tr("Facilitator")), ChatStyle::font(8, QFont::Medium), orange,
                Piece::Role::Badge, -1, false);
        // Only the optional's presence decides whether the piece exists, so a value of 0 still
        // shows as "0ms".
        if (message.metadata.executionTimeMs)
            m_executionTime = addPiece(plain(QString::number(*message.metadata.executionTimeMs) + QStringLiteral("ms")),
                ChatStyle::font(9), tertiary, Piece::Role::ExecutionTime, -1, false);
        m_time = addPiece(plain(time), ChatStyle::font(9), tertiary, Piece::Role::Time, -1, false);
    }

    // Cards: the attachments, then the files the turn produced.
    for (int i = 0; i < message.attachments.size(); ++i)
        m_cards.append({false, i, {}});
    // The files title and the artifact cards only appear on non-user messages with a present,
    // non-empty list. So m_filesTitle >= 0 implies that at least one artifact card follows the
    // attachments.
    if (!m_isUser && message.metadata.workspaceFiles && !message.metadata.workspaceFiles->isEmpty()) {
        m_filesTitle = addPiece(plain(tr("生成ファイル")), ChatStyle::font(10, QFont::Medium), orange,
            Piece::Role::FilesTitle, -1, false);
        for (int i = 0; i < message.metadata.workspaceFiles->size(); ++i)
            m_cards.append({true, i, {}});
    }

    // The text: all of it, or the parts of a long message that are shown.
    const qsizetype shown = MessageExcerpt::shownLength(message.content, m_inputs.shownParts);
    const QString content = shown < message.content.size() ? message.content.left(shown) : message.content;
    if (m_isUser) {
        InlineText userText {content, {}};
        // User text is not parsed as Markdown. Only mentions of the session's names are
        // highlighted in place.
        highlightMentions(userText, names);
        m_userText = addPiece(std::move(userText), ChatStyle::font(13), text, Piece::Role::Content);
    } else {
        const QList<ContentBlock> blocks = parseBlocks(content);
        for (int b = 0; b < blocks.size(); ++b) {
            const ContentBlock &source = blocks[b];
            Block block;
            block.kind = source.kind;
            block.level = source.level;
            QList<int> pieces;
            // -1 marks a label the block does not have. Only code blocks set copy and copied, and
            // they set language only when the source block carries a language.
            int copy = -1, copied = -1, language = -1;
            // Inline Markdown is rendered with the mentionable names and the workspace path from
            // the inputs.
            const auto inline_ = [&](const QString &value) {
                return renderInlineMarkdown(value, names, m_inputs.workspacePath);
            };
            switch (source.kind) {
            case ContentBlock::Kind::Text:
                pieces << addPiece(inline_(source.text), ChatStyle::font(13), text, Piece::Role::Content, b);
                break;
            case ContentBlock::Kind::Heading:
                pieces << addPiece(inline_(source.text), headingFont(source.level), text, Piece::Role::Content, b);
                break;
            case ContentBlock::Kind::Blockquote:
                pieces << addPiece(inline_(source.text), ChatStyle::font(13), secondary, Piece::Role::Content, b);
                break;
            // The code piece is built with wraps false. A long line therefore widens the block's
            // content, and the block scrolls horizontally instead of wrapping. Both "Copy" and
            // "Copied" are built now, so swapping them later needs no new piece.
            case ContentBlock::Kind::Code:
                block.code = source.text;
                if (source.language)
                    language = addPiece(plain(*source.language), ChatStyle::monospace(10, QFont::Medium), secondary,
                        Piece::Role::CodeHeader, b, false);
                copy = addPiece(plain(tr("Copy")), ChatStyle::font(10), secondary, Piece::Role::CodeHeader, b, false);
                copied
                    = addPiece(plain(tr("Copied")), ChatStyle::font(10), secondary, Piece::Role::CodeHeader, b, false);
                pieces << addPiece(
                    plain(source.text), ChatStyle::monospace(12), text, Piece::Role::Content, b, false);
                break;
            // Cells go into one flat list, header row first, then each data row. cellsPerRow
            // records each row's count so that layoutBlocks can split the list back into rows.
            // Rows may have different counts.
            case ContentBlock::Kind::Table: {
                const auto addRow = [&](const QStringList &cells, bool header) {
                    for (const QString &cell : cells)
                        pieces << addPiece(plain(cell), ChatStyle::font(12, header ? QFont::DemiBold : QFont::Normal),
                            text, Piece::Role::Content, b, false);
                    block.cellsPerRow << int(cells.size());
                };
                addRow(source.headers, true);
                for (const QStringList &row : source.rows)
                    addRow(row, false);
                break;
            }
            // A rule has no pieces, but it still gets an entry in each per-block list, keeping the
            // indices aligned.
            case ContentBlock::Kind::HorizontalRule:
                break;
            }
            m_blocks.append(block);
            m_blockPieces.append(pieces);
            m_copyLabels.append(copy);
            m_copiedLabels.append(copied);
            m_languageLabels.append(language);
        }
    }

    // The show-more label and the share text are separate pieces, so the share can sit beside the
    // label and its chevron.
    if (shown < message.content.size()) {
        m_showMore = addPiece(plain(tr("続きを表示")), ChatStyle::font(12, QFont::Medium),
            ChatStyle::color(ColorToken::Accent), Piece::Role::ShowMore, -1, false);
        m_shownShare = addPiece(plain(shownShare(shown, message.content.size())), ChatStyle::font(11),
            tertiary, Piece::Role::ShowMore, -1, false);
    }

    // Reaction chips.
    for (const ReactionGroup &group : ReactionGroup::group(message.reactions, session, m_inputs.knownNames)) {
        Chip chip;
        chip.text = group.chipText();
        chip.tooltip = group.tooltip();
        chip.piece = addPiece(plain(chip.text), ChatStyle::font(12), text, Piece::Role::Chip, -1, false);
        m_chips.append(chip);
    }
}

// build always sets m_name and m_time, so nameText and timeText need no -1 check. Badge, show-more
// and execution-time text may be absent and return nullopt.
QString MessageRowLayout::nameText() const
{
    return m_pieces[m_name].text->text();
}

QString MessageRowLayout::timeText() const
{
    return m_pieces[m_time].text->text();
}

std::optional<QString> MessageRowLayout::badgeText() const
{
    if (m_badge < 0)
        return std::nullopt;
    return m_pieces[m_badge].text->text();
}

std::optional<QString> MessageRowLayout::showMoreText() const
{
    if (m_showMore < 0)
        return std::nullopt;
    // Joins the label and the share text with one space.
    return m_pieces[m_showMore].text->text() + QLatin1Char(' ') + m_pieces[m_shownShare].text->text();
}

std::optional<QString> MessageRowLayout::executionTimeText() const
{
    if (m_executionTime < 0)
        return std::nullopt;
    return m_pieces[m_executionTime].text->text();
}

// Returns the widest block width and the total height measured from y. Blocks stack with
// kItemSpacing between them. Each block's rect, and scrollRect where it has one, is recorded for
// painting and hit-testing.
QSize MessageRowLayout::layoutBlocks(int available, int x, int y)
{
    // First every block at its natural size from (x, y) down; the caller stretches code blocks
    // and rules to the bubble's width afterwards.
    int top = y;
    int widest = 0;
    for (int b = 0; b < m_blocks.size(); ++b) {
        Block &block = m_blocks[b];
        const QList<int> &pieces = m_blockPieces[b];
        if (b > 0)
            top += kItemSpacing;
        switch (block.kind) {
        case ContentBlock::Kind::Text: {
            // A paragraph wraps to the available width, and its piece starts at the block's
            // top-left.
            const QSize size = ceilSize(m_pieces[pieces[0]].text->layout(available));
            m_pieces[pieces[0]].origin = QPointF(x, top);
            block.rect = QRect(x, top, size.width(), size.height());
            break;
        }
        case ContentBlock::Kind::Heading: {
            // Levels 1 and 2 get 4 px of space above the text and deeper levels get 2. That space
            // counts in the block's height.
            const int above = block.level <= 2 ? 4 : 2;
            const QSize size = ceilSize(m_pieces[pieces[0]].text->layout(available));
            m_pieces[pieces[0]].origin = QPointF(x, top + above);
            block.rect = QRect(x, top, size.width(), above + size.height());
            break;
        }
        case ContentBlock::Kind::Blockquote: {
            // The text wraps to the width left after the bar and gap, never less than 1, so a very
            // narrow bubble still gives a positive width. The 2 px margins above and below make
            // the block 4 px taller than its text.
            const QSize size = ceilSize(m_pieces[pieces[0]].text->layout(std::max(1, available - kQuoteIndent)));
            m_pieces[pieces[0]].origin = QPointF(x + kQuoteIndent, top + 2);
            block.rect = QRect(x, top, kQuoteIndent + size.width(), size.height() + 4);
            break;
        }
        case ContentBlock::Kind::Code: {
            const int language = m_languageLabels[b];
            const QSize languageSize = language >= 0 ? ceilSize(m_pieces[language].text->layout(0)) : QSize();
            const QSize copySize = ceilSize(m_pieces[m_copyLabels[b]].text->layout(0));
            const QSize copiedSize = ceilSize(m_pieces[m_copiedLabels[b]].text->layout(0));
            // 10 px icon, 3 px gap, then the wider of the two labels, so the button keeps one
            // width when the label swaps. Labels 30 and 42 wide give 10 + 3 + 42 = 55.
            const int buttonWidth = 10 + 3 + std::max(copySize.width(), copiedSize.width());
            // At least 10, so the 10 px icon fits even when the labels are shorter.
            const int lineHeight = std::max({languageSize.height(), copySize.height(), 10});
            // The header is 6 px of space, the label line, then 4 px.
            const int headerHeight = 6 + lineHeight + 4;
            const QSize code = ceilSize(m_pieces[pieces[0]].text->layout(0));
            // The code's full width plus 10 px on each side. Scrolling uses this when the visible
            // rect is narrower.
            block.contentWidth = code.width() + 20;
            // The natural width is whichever is wider: the code, or the header row of 10 margin,
            // language label, 6 gap, button and 10 margin. It is then capped at the available
            // width, and anything wider scrolls.
            const int natural = std::max(block.contentWidth, 10 + languageSize.width() + 6 + buttonWidth + 10);
            block.rect = QRect(x, top, std::min(available, natural), headerHeight + code.height() + 8);
            block.copyRect = QRect(0, top + 6, buttonWidth, lineHeight); // x set when stretched
            if (language >= 0)
                m_pieces[language].origin = QPointF(x + 10, top + 6 + (lineHeight - languageSize.height()) / 2);
            m_pieces[pieces[0]].origin = QPointF(x + 10, top + headerHeight);
            // The scrolling area is the code below the header, including its 8 px bottom space.
            // The caller stretches it with the block.
            block.scrollRect = QRect(x, top + headerHeight, block.rect.width(), code.height() + 8);
            break;
        }
        // Row rects are relative to the table's top-left and start 1 px in for the border. Cell
        // origins are absolute. Header rows have 5 px of padding above and below, data rows 4.
        case ContentBlock::Kind::Table: {
            block.tableRows.clear();
            int rowTop = 1;
            int tableWidth = 0;
            int cell = 0;
            for (int r = 0; r < block.cellsPerRow.size(); ++r) {
                const bool header = r == 0;
                const int vertical = header ? 5 : 4;
                int rowHeight = 0;
                QList<QSize> sizes;
                for (int c = 0; c < block.cellsPerRow[r]; ++c) {
                    const QSize size = ceilSize(m_pieces[pieces[cell + c]].text->layout(0));
                    sizes << size;
                    rowHeight = std::max(rowHeight, size.height() + 2 * vertical);
                }
                if (sizes.isEmpty())
                    rowHeight = 0;
                int cellLeft = 1;
                for (int c = 0; c < sizes.size(); ++c) {
                    m_pieces[pieces[cell + c]].origin
                        = QPointF(x + cellLeft + 8, top + rowTop + (rowHeight - sizes[c].height()) / 2);
                    // Each cell gets 8 px on each side and is at least kMinimumCellWidth wide.
                    // Each row sizes its own cells, so cell edges can differ between rows. Cells
                    // 20 and 100 wide take 60 and 116.
                    cellLeft += std::max(kMinimumCellWidth, sizes[c].width() + 16);
                }
                block.tableRows << QRect(1, rowTop, cellLeft - 1, rowHeight);
                // The extra 1 px is the right border.
                tableWidth = std::max(tableWidth, cellLeft + 1);
                rowTop += rowHeight;
                cell += int(sizes.size());
            }
            block.contentWidth = tableWidth;
            // The visible rect is capped at the available width, while contentWidth keeps the full
            // width for scrolling. The height adds 1 px for the bottom border.
            block.rect = QRect(x, top, std::min(available, tableWidth), rowTop + 1);
            block.scrollRect = block.rect;
            break;
        }
        case ContentBlock::Kind::HorizontalRule:
            // A rule is 9 px tall and 0 wide until the caller stretches it to the bubble.
            block.rect = QRect(x, top, 0, 9);
            break;
        }
        widest = std::max(widest, block.rect.width());
        // The next block starts on the line just below this one. QRect::bottom() is top + height -
        // 1.
        top = block.rect.bottom() + 1;
    }
    // With no blocks the height is 0. The width is each block's natural width, before code blocks
    // and rules are stretched.
    return {widest, m_blocks.isEmpty() ? 0 : top - y};
}

// Returns the row height for this width. Everything is recomputed only when the width or the card
// sizes differ from the last call. New card sizes reset m_width to -1, so the width check below
// cannot return stale geometry.
int MessageRowLayout::layout(int width, const QList<CardSize> &cardSizes)
{
    if (cardSizes != m_cardSizes) {
        m_cardSizes = cardSizes;
        m_width = -1;
    }
    if (width == m_width)
        return m_height;
    m_width = width;
    // A card that can widen (a file card) is at least a readable width and takes the bubble's
    // whole width once that is known; the others keep their own width.
    const auto cardSize = [&](int i, int available) {
        // A card without a size in the list counts as a default CardSize, so a short list never
        // indexes past its end.
        const CardSize card = i < m_cardSizes.size() ? m_cardSizes[i] : CardSize();
        const int natural = card.expands ? std::max(card.size.width(), kExpandingCardWidth) : card.size.width();
        // Only the width is capped at the available width. The height stays the card's own.
        return QSize(std::min(natural, available), card.size.height());
    };
    const auto expands = [&](int i) { return i < m_cardSizes.size() && m_cardSizes[i].expands; };

    const QSize time = ceilSize(m_pieces[m_time].text->layout(0));
    const QSize name = ceilSize(m_pieces[m_name].text->layout(0));
    const QSize badge = m_badge >= 0 ? ceilSize(m_pieces[m_badge].text->layout(0)) : QSize();
    const QSize execution = m_executionTime >= 0 ? ceilSize(m_pieces[m_executionTime].text->layout(0)) : QSize();
    // The badge: crown 7 + 2 + text, padded 4 and 1, on a capsule.
    const QSize badgeBox = m_badge >= 0 ? QSize(4 + 7 + 2 + badge.width() + 4, badge.height() + 2) : QSize();
    // The header row is as tall as its tallest item, and each item is centred in it.
    const int headerHeight
        = std::max({time.height(), name.height(), badgeBox.height(), execution.height()});

    // Reactions: chips padded 6 and 2 on capsules, then the emoji button, 4 apart.
    int reactionsWidth = 0;
    // The emoji button is always placed, so the reactions are at least that tall. With no chips
    // they are exactly kEmojiButtonSize wide.
    int reactionsHeight = kEmojiButtonSize;
    QList<QSize> chipSizes;
    for (const Chip &chip : std::as_const(m_chips)) {
        const QSize text = ceilSize(m_pieces[chip.piece].text->layout(0));
        const QSize box(text.width() + 12, text.height() + 4);
        chipSizes << box;
        reactionsWidth += box.width() + 4;
        reactionsHeight = std::max(reactionsHeight, box.height());
    }
    reactionsWidth += kEmojiButtonSize;

    // Places chips left to right from x, each centred vertically in reactionsHeight, with the
    // emoji button after the last chip. The chip text origin uses the size measured above.
    const auto placeReactions = [&](int x, int y) {
        for (int i = 0; i < m_chips.size(); ++i) {
            const QSize box = chipSizes[i];
            m_chips[i].rect = QRect(x, y + (reactionsHeight - box.height()) / 2, box.width(), box.height());
            const QSize text = ceilSize(m_pieces[m_chips[i].piece].text->size());
            m_pieces[m_chips[i].piece].origin
                = QPointF(x + 6, m_chips[i].rect.top() + (box.height() - text.height()) / 2);
            x += box.width() + 4;
        }
        m_emojiRect = QRect(x, y + (reactionsHeight - kEmojiButtonSize) / 2, kEmojiButtonSize, kEmojiButtonSize);
    };
    // Vertical offset that centres an item in the header. A 16 px header and a 12 px label give 2.
    const auto centre = [headerHeight](int height) { return (headerHeight - height) / 2; };

    // The "show more" control of a cut message: its label and a chevron, then the share shown.
    const QSize more = m_showMore >= 0 ? ceilSize(m_pieces[m_showMore].text->layout(0)) : QSize();
    const QSize share = m_showMore >= 0 ? ceilSize(m_pieces[m_shownShare].text->layout(0)) : QSize();
    // Label, 3 px gap, chevron, 8 px gap, then the share text. The box is as tall as the taller of
    // the two texts.
    const QSize moreBox = m_showMore >= 0
        ? QSize(more.width() + 3 + kChevronSize + 8 + share.width(), std::max(more.height(), share.height()))
        : QSize();
    // The clickable rect covers only the label and the chevron. The share text is placed 8 px
    // after it.
    const auto placeShowMore = [&](int x, int y) {
        m_showMoreRect = QRect(x, y, more.width() + 3 + kChevronSize, moreBox.height());
        m_pieces[m_showMore].origin = QPointF(x, y + (moreBox.height() - more.height()) / 2);
        m_pieces[m_shownShare].origin
            = QPointF(m_showMoreRect.right() + 1 + 8, y + (moreBox.height() - share.height()) / 2);
    };
    // Reset so that a row without show-more keeps no hit area from an earlier layout.
    m_showMoreRect = QRect();

    // Right-aligned layout. The column leaves kOuterSpace and the row spacing free on the left,
    // and the bubble pads 12 px on each side and 8 px at top and bottom. At width 400, columnMax
    // is 332 and available is 308.
    if (m_isUser) {
        const int columnMax = std::max(48, width - kOuterSpace - kRowSpacing);
        const int available = std::max(24, columnMax - 24);
        int contentWidth = 0;
        int contentHeight = 0;
        QList<QSize> items;
        // Items are cards, then the text, then show more. The placement loop below tells them
        // apart by this order.
        for (int i = 0; i < m_cards.size(); ++i)
            items << cardSize(i, available);
        items << ceilSize(m_pieces[m_userText].text->layout(available));
        if (m_showMore >= 0)
            items << moreBox;
        for (const QSize &item : items) {
            contentWidth = std::max(contentWidth, item.width());
            contentHeight += item.height();
        }
        // Widening cards stretch to the content width only after it is known. Their heights,
        // already summed, do not change.
        for (int i = 0; i < m_cards.size(); ++i)
            if (expands(i))
                items[i].setWidth(contentWidth);
        contentHeight += kItemSpacing * int(items.size() - 1);
        const int headerWidth = time.width() + 4 + name.width();
        // The bubble's right edge is the row's right edge.
        m_bubbleRect = QRect(width - contentWidth - 24, headerHeight + kColumnSpacing, contentWidth + 24,
            contentHeight + 16);
        // The header is right-aligned as well, with the time before the name, 4 px apart.
        m_headerRect = QRect(width - headerWidth, 0, headerWidth, headerHeight);
        m_pieces[m_time].origin = QPointF(m_headerRect.left(), centre(time.height()));
        m_pieces[m_name].origin = QPointF(m_headerRect.left() + time.width() + 4, centre(name.height()));
        // Trailing alignment inside the bubble.
        int y = m_bubbleRect.top() + 8;
        const int right = m_bubbleRect.right() + 1 - 12;
        // An index below m_cards.size() is a card, the index equal to it is the text, and the one
        // after that is show more.
        for (int i = 0; i < items.size(); ++i) {
            if (i < m_cards.size())
                m_cards[i].rect = QRect(right - items[i].width(), y, items[i].width(), items[i].height());
            else if (i == m_cards.size())
                m_pieces[m_userText].origin = QPointF(right - items[i].width(), y);
            else
                placeShowMore(right - items[i].width(), y);
            y += items[i].height() + kItemSpacing;
        }
        const int reactionsTop = m_bubbleRect.bottom() + 1 + kColumnSpacing;
        // Reactions are right-aligned to the row's edge.
        placeReactions(width - reactionsWidth, reactionsTop);
        m_height = reactionsTop + reactionsHeight;
        const int columnWidth = std::max({headerWidth, m_bubbleRect.width(), reactionsWidth});
        m_columnRect = QRect(width - columnWidth, 0, columnWidth, m_height);
        // User rows have no avatar, so the rect is null.
        m_avatarRect = QRect();
    } else {
        // Left-aligned layout after the avatar. The bubble pads 18 px on the left, where the tail
        // is, and 12 px on the right, which is the 30 taken from the available width.
        m_avatarRect = QRect(0, 0, kAvatarSize, kAvatarSize);
        const int columnLeft = kAvatarSize + kRowSpacing;
        const int columnMax = std::max(64, width - columnLeft - kOuterSpace);
        const int available = std::max(24, columnMax - 30);

        // Header, indented.
        int x = columnLeft + kHeaderIndent;
        m_pieces[m_name].origin = QPointF(x, centre(name.height()));
        x += name.width() + 4;
        if (m_badge >= 0) {
            m_badgeRect = QRect(x, centre(badgeBox.height()), badgeBox.width(), badgeBox.height());
            // The badge text starts after the 4 px padding, the 7 px crown and a 2 px gap.
            m_pieces[m_badge].origin = QPointF(x + 4 + 7 + 2, m_badgeRect.top() + 1);
            x += badgeBox.width() + 4;
        }
        if (m_executionTime >= 0) {
            m_pieces[m_executionTime].origin = QPointF(x, centre(execution.height()));
            x += execution.width() + 4;
        }
        m_pieces[m_time].origin = QPointF(x, centre(time.height()));
        x += time.width();
        m_headerRect = QRect(columnLeft, 0, x - columnLeft, headerHeight);

        // The bubble's parts, leading-aligned.
        const int contentLeft = columnLeft + 18;
        int y = headerHeight + kColumnSpacing + 8;
        int contentWidth = 0;
        bool first = true;
        // Adds kItemSpacing before every part except the first, so the bubble has no gap at its
        // top.
        const auto next = [&] {
            if (!first)
                y += kItemSpacing;
            first = false;
        };
        int card = 0;
        // Attachments come first. The loop stops at the first artifact card because build appended
        // every attachment before any workspace file.
        for (; card < m_cards.size() && !m_cards[card].isArtifact; ++card) {
            next();
            const QSize size = cardSize(card, available);
            m_cards[card].rect = QRect(QPoint(contentLeft, y), size);
            contentWidth = std::max(contentWidth, size.width());
            y += size.height();
        }
        if (m_filesTitle >= 0) {
            next();
            const QSize title = ceilSize(m_pieces[m_filesTitle].text->layout(0));
            const int titleHeight = std::max(10, title.height());
            // The title is a 10 px icon, a 4 px gap and the text, and its line is at least the
            // icon's height.
            m_filesTitleRect = QRect(contentLeft, y, 10 + 4 + title.width(), titleHeight);
            m_pieces[m_filesTitle].origin = QPointF(contentLeft + 14, y + (titleHeight - title.height()) / 2);
            contentWidth = std::max(contentWidth, m_filesTitleRect.width());
            y += titleHeight;
            // Artifact cards sit 4 px apart, closer than the bubble's other parts.
            for (; card < m_cards.size(); ++card) {
                y += 4;
                const QSize size = cardSize(card, available);
                m_cards[card].rect = QRect(QPoint(contentLeft, y), size);
                contentWidth = std::max(contentWidth, size.width());
                y += size.height();
            }
        }
        if (!m_blocks.isEmpty()) {
            next();
            const QSize blocks = layoutBlocks(available, contentLeft, y);
            contentWidth = std::max(contentWidth, blocks.width());
            y += blocks.height();
        }
        if (m_showMore >= 0) {
            next();
            placeShowMore(contentLeft, y);
            contentWidth = std::max(contentWidth, moreBox.width());
            y += moreBox.height();
        }
        // Code blocks, rules and widening cards take the bubble's whole width.
        for (int i = 0; i < m_cards.size(); ++i)
            if (expands(i))
                m_cards[i].rect.setWidth(contentWidth);
        for (Block &block : m_blocks) {
            if (block.kind == ContentBlock::Kind::Code) {
                block.rect.setWidth(contentWidth);
                block.scrollRect.setWidth(contentWidth);
                // The copy button's right edge sits 10 px inside the stretched block. Before this
                // point its x is 0.
                block.copyRect.moveLeft(block.rect.right() + 1 - 10 - block.copyRect.width());
            } else if (block.kind == ContentBlock::Kind::HorizontalRule) {
                block.rect.setWidth(contentWidth);
            }
        }
        const int bubbleTop = headerHeight + kColumnSpacing;
        // The height includes the 8 px bottom padding and is at least 26, so an empty bubble keeps
        // a minimum size.
        m_bubbleRect = QRect(columnLeft, bubbleTop, contentWidth + 30, std::max(26, y + 8 - bubbleTop));
        const int reactionsTop = m_bubbleRect.bottom() + 1 + kColumnSpacing;
        // Reactions share the header's indent.
        placeReactions(columnLeft + kHeaderIndent, reactionsTop);
        const int columnBottom = reactionsTop + reactionsHeight;
        // The row is at least as tall as the avatar, even when the column is shorter.
        m_height = std::max(kAvatarSize, columnBottom);
        const int columnWidth
            = std::max({m_headerRect.width(), m_bubbleRect.width(), kHeaderIndent + reactionsWidth});
        m_columnRect = QRect(columnLeft, 0, columnWidth, columnBottom);
    }
    return m_height;
}

// Content pieces of code and table blocks move left by their block's scroll offset. value() gives
// 0 for a block without an entry, which means unscrolled. Every other piece stays at its laid-out
// origin.
QPointF MessageRowLayout::pieceOrigin(int piece, const State &state) const
{
    const Piece &p = m_pieces[piece];
    QPointF origin = p.origin;
    if (p.block >= 0 && p.role == Piece::Role::Content) {
        const ContentBlock::Kind kind = m_blocks[p.block].kind;
        if (kind == ContentBlock::Kind::Code || kind == ContentBlock::Kind::Table)
            origin.rx() -= state.scrollOffsets.value(p.block);
    }
    return origin;
}

// Code and table content is clipped to the block's scrolling area. Every other piece gets a rect
// large enough to act as no clip.
QRectF MessageRowLayout::pieceClip(int piece) const
{
    const Piece &p = m_pieces[piece];
    if (p.block >= 0 && p.role == Piece::Role::Content) {
        const Block &block = m_blocks[p.block];
        if (block.kind == ContentBlock::Kind::Code || block.kind == ContentBlock::Kind::Table)
            return QRectF(block.scrollRect);
    }
    return QRectF(-1e6, -1e6, 2e6, 2e6);
}

// Only content pieces can be selected. Each is hit-tested with 2 px of horizontal slack, and the
// point must also lie in the piece's clip, so text scrolled out of view is not hit. The first
// match in piece order wins.
int MessageRowLayout::selectablePieceAt(const QPoint &point, const State &state) const
{
    for (int i = 0; i < int(m_pieces.size()); ++i) {
        const Piece &piece = m_pieces[i];
        if (piece.role != Piece::Role::Content)
            continue;
        const QRectF rect(pieceOrigin(i, state), piece.text->size());
        if (rect.adjusted(-2, 0, 2, 0).contains(point) && pieceClip(i).contains(point))
            return i;
    }
    return -1;
}

// Reads copyRect, whose x is only set once layout has stretched the code blocks.
int MessageRowLayout::copyButtonAt(const QPoint &point) const
{
    for (int b = 0; b < m_blocks.size(); ++b)
        if (m_blocks[b].kind == ContentBlock::Kind::Code && m_blocks[b].copyRect.contains(point))
            return b;
    return -1;
}

// Only blocks whose scrolls() is true count, tested against their scrolling area.
int MessageRowLayout::scrollingBlockAt(const QPoint &point) const
{
    for (int b = 0; b < m_blocks.size(); ++b)
        if (m_blocks[b].scrolls() && m_blocks[b].scrollRect.contains(point))
            return b;
    return -1;
}

int MessageRowLayout::chipAt(const QPoint &point) const
{
    for (int i = 0; i < m_chips.size(); ++i)
        if (m_chips[i].rect.contains(point))
            return i;
    return -1;
}

// Draws one block from the current layout. A null exposed rect means nothing is clipped and every
// line is drawn.
void MessageRowLayout::paintBlock(QPainter &painter, int index, const State &state, const QRect &exposed) const
{
    const Block &block = m_blocks[index];
    const QList<int> &pieces = m_blockPieces[index];
    // The lines of a long paragraph outside the exposed area are not drawn.
    const QRectF clip = exposed.isNull() ? QRectF() : QRectF(exposed);
    const auto drawPiece = [&](int piece) {
        // The selection span applies only to the piece that State names. Every other piece is
        // drawn with an empty span.
        const bool selected = state.selectionPiece == piece;
        const QPalette palette = QGuiApplication::palette();
        m_pieces[piece].text->draw(painter, pieceOrigin(piece, state), selected ? state.selection : ChatTextLayout::Span {},
            palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText), clip);
    };
    switch (block.kind) {
    case ContentBlock::Kind::Text:
    case ContentBlock::Kind::Heading:
        drawPiece(pieces[0]);
        break;
    case ContentBlock::Kind::Blockquote:
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::color(ColorToken::SecondaryText, 0.4));
        // The bar is 3 px wide, inset 2 px from the block's top and bottom.
        painter.drawRoundedRect(QRectF(block.rect.left(), block.rect.top() + 2, 3, block.rect.height() - 4), 1.5, 1.5);
        drawPiece(pieces[0]);
        break;
    case ContentBlock::Kind::HorizontalRule:
        painter.fillRect(QRect(block.rect.left(), block.rect.top() + 4, block.rect.width(), 1),
            ChatStyle::color(ColorToken::Separator));
        break;
    case ContentBlock::Kind::Code: {
        // A rounded background with an 8 px radius, described to BandedFill with a 24 px short
        // form and straight edges 9 px in from top and bottom. It is filled at half-strength
        // surface colour, then outlined.
        BandedFill::StraightShape shape;
        shape.path.addRoundedRect(QRectF(block.rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        shape.shortHeight = 24;
        shape.shortPath.addRoundedRect(QRectF(block.rect.left(), block.rect.top(), block.rect.width(), 24).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        shape.straightTop = block.rect.top() + 9;
        shape.straightBottom = block.rect.bottom() + 1 - 9;
        shape.left = block.rect.left() + 0.5;
        shape.right = block.rect.right() + 1 - 0.5;
        BandedFill::fill(painter, shape, ChatStyle::color(ColorToken::Surface, 0.5));
        BandedFill::stroke(painter, shape, ChatStyle::color(ColorToken::Text, 0.08), 1);
        if (m_languageLabels[index] >= 0)
            drawPiece(m_languageLabels[index]);
        // A block with no copied entry in State counts as not copied.
        const bool copied = index < state.copied.size() && state.copied[index];
        const int label = copied ? m_copiedLabels[index] : m_copyLabels[index];
        const QColor secondary = ChatStyle::color(ColorToken::SecondaryText);
        const QRect copy = block.copyRect;
        const int labelWidth = qCeil(m_pieces[label].text->size().width());
        // The label is right-aligned in the button, and the 10 px icon sits before it. The label
        // is drawn 13 px after the icon's left: 10 px of icon plus 3 px of gap.
        const int left = copy.right() + 1 - labelWidth - 3 - 10;
        drawSymbol(painter, copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), secondary,
            QRect(left, copy.top() + (copy.height() - 10) / 2, 10, 10));
        m_pieces[label].text->draw(painter,
            QPointF(left + 13, copy.top() + (copy.height() - m_pieces[label].text->size().height()) / 2));
        painter.save();
        // The code text, shifted by its scroll offset, is clipped to the scrolling area inset by 1
        // px at the left, right and bottom.
        painter.setClipRect(block.scrollRect.adjusted(1, 0, -1, -1), Qt::IntersectClip);
        drawPiece(pieces[0]);
        painter.restore();
        break;
    }
    case ContentBlock::Kind::Table: {
        // The whole table is drawn shifted by its scroll offset and clipped to the visible
        // scrolling area. A second clip to the rounded shape makes the row tints follow the
        // corners. That inner clip is undone before the outline and the cells are drawn.
        painter.save();
        painter.setClipRect(block.scrollRect, Qt::IntersectClip);
        const QPointF origin(block.rect.left() - state.scrollOffsets.value(index), block.rect.top());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(origin, QSizeF(block.contentWidth, block.rect.height())), 6, 6);
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        for (int r = 0; r < block.tableRows.size(); ++r) {
            QColor tint;
            if (r == 0)
                tint = ChatStyle::color(ColorToken::SecondaryText, 0.12);
            else if (r % 2 == 0) // the second, fourth, ... data row
                tint = ChatStyle::color(ColorToken::SecondaryText, 0.04);
            if (tint.isValid())
                painter.fillRect(block.tableRows[r].translated(origin.toPoint()), tint);
        }
        painter.restore();
        BandedFill::StraightShape outline;
        const QRectF frame(origin, QSizeF(block.contentWidth, block.rect.height()));
        outline.path.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        outline.shortHeight = 20;
        outline.shortPath.addRoundedRect(QRectF(frame.topLeft(), QSizeF(frame.width(), 20)).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        outline.straightTop = block.rect.top() + 7;
        outline.straightBottom = block.rect.bottom() + 1 - 7;
        outline.left = frame.left() + 0.5;
        // QRectF::right() is left + width, unlike QRect::right(), so no +1 is needed here.
        outline.right = frame.right() - 0.5;
        BandedFill::stroke(painter, outline, ChatStyle::color(ColorToken::SecondaryText, 0.15), 1);
        for (int piece : pieces)
            drawPiece(piece);
        painter.restore();
        break;
    }
    }
}

// A null exposed rect counts as everything exposed.
bool MessageRowLayout::isExposed(const QRectF &area, const QRect &exposed) const
{
    return exposed.isNull() || area.intersects(QRectF(exposed));
}

// Draws in this order: bubble, avatar, header, content, chips. Later items paint over earlier
// ones.
void MessageRowLayout::paint(QPainter &painter, const State &state, const QRect &exposed) const
{
    painter.setRenderHint(QPainter::Antialiasing);

    // The bubble.
    painter.save();
    // The bubble shapes are built in the bubble's own coordinates, with (0, 0) at its top-left.
    painter.translate(m_bubbleRect.topLeft());
    const QSizeF bubble(m_bubbleRect.size());
    switch (m_bubbleKind) {
    case BubbleKind::User: {
        BandedFill::StraightShape shape;
        shape.path.addRoundedRect(QRectF(QPointF(0, 0), bubble), 12, 12);
        shape.shortHeight = 40;
        shape.shortPath.addRoundedRect(QRectF(0, 0, bubble.width(), 40), 12, 12);
        // The straight part runs between the 12 px corners at the top and the bottom.
        shape.straightTop = 12;
        shape.straightBottom = int(bubble.height()) - 12;
        shape.right = bubble.width();
        BandedFill::fill(painter, shape, ChatStyle::color(ColorToken::Blue, 0.15));
        break;
    }
    case BubbleKind::Other: {
        BandedFill::StraightShape shape;
        shape.path = BubbleShape::path(bubble);
        shape.shortHeight = 40;
        shape.shortPath = BubbleShape::path(QSizeF(bubble.width(), 40));
        shape.straightTop = kBubbleStraightTop;
        shape.straightBottom = int(bubble.height()) - int(BubbleShape::kCornerRadius);
        // The fill's left edge starts after the tail.
        shape.left = BubbleShape::kTailWidth;
        shape.right = bubble.width();
        BandedFill::fill(painter, shape, ChatStyle::color(ColorToken::SecondaryText, 0.1));
        break;
    }
    case BubbleKind::OtherMentioningUser: {
        // Inset by half the outline so the 1.5 px line stays inside the bubble.
        BandedFill::StraightShape shape;
        shape.path = BubbleShape::path(QSizeF(bubble.width() - 1.5, bubble.height() - 1.5));
        shape.path.translate(0.75, 0.75);
        shape.shortHeight = 40;
        shape.shortPath = BubbleShape::path(QSizeF(bubble.width() - 1.5, 40 - 1.5));
        shape.shortPath.translate(0.75, 0.75);
        shape.straightTop = kBubbleStraightTop;
        shape.straightBottom = int(bubble.height()) - int(BubbleShape::kCornerRadius) - 1;
        shape.left = BubbleShape::kTailWidth + 0.75;
        shape.right = bubble.width() - 0.75;
        BandedFill::fill(painter, shape, ChatStyle::color(ColorToken::Accent, 0.08));
        BandedFill::stroke(painter, shape, ChatStyle::color(ColorToken::Accent, 0.4), 1.5);
        break;
    }
    }
    painter.restore();

    // The avatar.
    if (!m_isUser && isExposed(m_avatarRect, exposed)) {
        if (m_inputs.agent) {
            AvatarView::paint(painter, QRectF(m_avatarRect), m_inputs.agent->avatar);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ChatStyle::color(ColorToken::Gray, 0.3));
            painter.drawEllipse(QRectF(m_avatarRect));
            drawSymbol(painter, QStringLiteral("gearshape"), ChatStyle::color(ColorToken::SecondaryText),
                QRect(m_avatarRect.center().x() - 6, m_avatarRect.center().y() - 6, 14, 14));
        }
    }

    // Header.
    const auto drawPlain = [&](int piece) {
        if (piece >= 0 && isExposed(QRectF(m_pieces[piece].origin, m_pieces[piece].text->size()), exposed))
            m_pieces[piece].text->draw(painter, m_pieces[piece].origin);
    };
    drawPlain(m_name);
    if (m_badge >= 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::color(ColorToken::Orange, 0.1));
        painter.drawRoundedRect(QRectF(m_badgeRect), m_badgeRect.height() / 2.0, m_badgeRect.height() / 2.0);
        drawSymbol(painter, QStringLiteral("crown.fill"), ChatStyle::color(ColorToken::Orange),
            QRect(m_badgeRect.left() + 4, m_badgeRect.top() + (m_badgeRect.height() - 7) / 2, 7, 7));
        drawPlain(m_badge);
    }
    drawPlain(m_executionTime);
    drawPlain(m_time);

    // The bubble's content.
    if (m_filesTitle >= 0) {
        drawSymbol(painter, QStringLiteral("hammer"), ChatStyle::color(ColorToken::Orange),
            QRect(m_filesTitleRect.left(), m_filesTitleRect.top() + (m_filesTitleRect.height() - 10) / 2, 10, 10));
        drawPlain(m_filesTitle);
    }
    // The user's text is drawn with the selection and the exposed clip, like the block text in
    // paintBlock.
    if (m_userText >= 0
        && isExposed(QRectF(m_pieces[m_userText].origin, m_pieces[m_userText].text->size()), exposed)) {
        const QPalette palette = QGuiApplication::palette();
        m_pieces[m_userText].text->draw(painter, m_pieces[m_userText].origin,
            state.selectionPiece == m_userText ? state.selection : ChatTextLayout::Span {},
            palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText),
            exposed.isNull() ? QRectF() : QRectF(exposed));
    }
    // Each block is painted only where it meets the exposed area.
    for (int b = 0; b < m_blocks.size(); ++b)
        if (isExposed(m_blocks[b].rect, exposed))
            paintBlock(painter, b, state, exposed);
    // The chevron sits at the right end of the clickable rect, centred vertically.
    if (m_showMore >= 0) {
        drawPlain(m_showMore);
        drawSymbol(painter, QStringLiteral("chevron.down"), ChatStyle::color(ColorToken::Accent),
            QRect(m_showMoreRect.right() + 1 - kChevronSize,
                m_showMoreRect.top() + (m_showMoreRect.height() - kChevronSize) / 2, kChevronSize,
                kChevronSize));
        drawPlain(m_shownShare);
    }

    // Reaction chips.
    for (const Chip &chip : m_chips) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChatStyle::color(ColorToken::SecondaryText, 0.1));
        painter.drawRoundedRect(QRectF(chip.rect), chip.rect.height() / 2.0, chip.rect.height() / 2.0);
        drawPlain(chip.piece);
    }
}
