#pragma once

#include "model/Agent.h"
#include "model/Message.h"
#include "model/Session.h"
#include "ui/chat/ChatTextLayout.h"
#include "ui/chat/ContentBlock.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

// Everything of one conversation row that is drawn rather than built from widgets, and where it
// goes for a given width: the avatar, the header (name, facilitator badge, run time, time), the
// bubble with its Markdown blocks (paragraphs, headings, code blocks, tables, quotes, rules) or
// the user's plain text, the generated-files title, the reaction chips, and the places left for
// the cards and the emoji button, which stay widgets. The text of a message is parsed once when
// the row is made; laying it out for another width costs one pass over its text layouts, and
// the height of every width seen is remembered.
//
// The user's own messages stand on the right in a blue rounded rectangle as plain text with
// mentions; every other message on the left beside the author's avatar in a speech bubble.
//
// A long message shows only its first parts (MessageExcerpt) and, under them, a control that
// asks for one part more with how much of the whole is shown.
class MessageRowLayout
{
public:
    static constexpr int kAvatarSize = 34;
    static constexpr int kEmojiButtonSize = 19;

    enum class BubbleKind { User, Other, OtherMentioningUser };

    struct Inputs
    {
        Message message;
        QString agentName;
        std::optional<Agent> agent;
        std::optional<Session> session;
        QString workspacePath; // decides which file links are live
        int shownParts = 1; // of a long message
        // Every agent that exists, by id, with its name: names reactors who left the session.
        QHash<QString, QString> knownNames;
    };

    // A text drawn in the row. Selectable pieces are the message's own text (paragraphs,
    // headings, quotes, code, table cells, the user's text); names, times and chips are not.
    struct Piece
    {
        enum class Role { Name, Badge, ExecutionTime, Time, FilesTitle, Content, CodeHeader, Chip, ShowMore };
        std::shared_ptr<ChatTextLayout> text; // labels are shared between rows
        Role role = Role::Content;
        int block = -1; // the Markdown block it belongs to, -1 outside them
        QPointF origin; // in row coordinates, before any sideways scroll of its block
    };

    // A Markdown block of an agent's message in row coordinates. Code blocks and tables scroll
    // sideways inside `rect` when `contentWidth` is wider.
    struct Block
    {
        ContentBlock::Kind kind = ContentBlock::Kind::Text;
        int level = 0;
        QString code; // Code: the text the copy button copies
        QRect rect;
        int contentWidth = 0;
        QRect copyRect; // Code: the copy button
        QRect scrollRect; // Code, Table: the part that scrolls sideways
        QList<QRect> tableRows; // Table: each row's rectangle, relative to the table's origin
        QList<int> cellsPerRow; // Table: the header row first
        bool scrolls() const { return contentWidth > scrollRect.width(); }
    };

    struct Chip
    {
        QString text;
        QString tooltip;
        QRect rect;
        int piece = -1;
    };

    // A card widget's place: attachments first, then generated files, in message order.
    struct CardSlot
    {
        bool isArtifact = false;
        int index = 0; // into the message's attachments or generated files
        QRect rect;
    };

    // A card widget's size as it asks for it; `expands` when it can take more width.
    struct CardSize
    {
        QSize size;
        bool expands = false;
        CardSize(QSize size = {}, bool expands = false)
            : size(size)
            , expands(expands)
        {
        }
        bool operator==(const CardSize &) const = default;
    };

    // What a viewer changes while the row is shown.
    struct State
    {
        int selectionPiece = -1;
        ChatTextLayout::Span selection;
        QHash<int, int> scrollOffsets; // block index -> sideways offset
        QList<bool> copied; // code blocks showing "Copied", by block index
    };

    explicit MessageRowLayout(Inputs inputs);
    MessageRowLayout(const MessageRowLayout &) = delete;
    MessageRowLayout &operator=(const MessageRowLayout &) = delete;

    const Message &message() const { return m_inputs.message; }
    const std::optional<Agent> &agent() const { return m_inputs.agent; }
    const QString &agentName() const { return m_inputs.agentName; }
    BubbleKind bubbleKind() const { return m_bubbleKind; }
    int cardCount() const { return int(m_cards.size()); }

    // Lays the row out for `width`, with the cards' sizes (in CardSlot order) when the row has
    // cards; the same width and cards again cost nothing. Returns the row's height.
    int layout(int width, const QList<CardSize> &cardSizes = {});
    int width() const { return m_width; }

    // Texts a person reads, for tests and the viewer.
    QString nameText() const;
    QString timeText() const;
    std::optional<QString> badgeText() const;
    std::optional<QString> executionTimeText() const;
    bool hasFilesTitle() const { return m_filesTitle >= 0; }
    // The message is longer than what the row shows; the control asks for more.
    bool isCut() const { return m_showMore >= 0; }
    std::optional<QString> showMoreText() const;

    const std::vector<Piece> &pieces() const { return m_pieces; }
    const QList<Block> &blocks() const { return m_blocks; }
    const QList<Chip> &chips() const { return m_chips; }
    const QList<CardSlot> &cards() const { return m_cards; }
    // Laid-out places in row coordinates.
    QRect avatarRect() const { return m_avatarRect; }
    QRect bubbleRect() const { return m_bubbleRect; }
    QRect columnRect() const { return m_columnRect; }
    QRect emojiButtonRect() const { return m_emojiRect; }
    // The "show more" control of a cut message; empty when it is shown whole.
    QRect showMoreRect() const { return m_showMoreRect; }
    // The piece's origin with its block's sideways scroll applied.
    QPointF pieceOrigin(int piece, const State &state) const;
    // The area a piece may draw in (its block's scrolling part, or everything).
    QRectF pieceClip(int piece) const;

    // The selectable piece under `point`, or -1.
    int selectablePieceAt(const QPoint &point, const State &state) const;
    // The code block whose copy button is under `point`, or -1.
    int copyButtonAt(const QPoint &point) const;
    // The block scrolling sideways under `point`, or -1.
    int scrollingBlockAt(const QPoint &point) const;
    int chipAt(const QPoint &point) const;

    // Draws the row with its top left corner at the painter's origin; only what meets
    // `exposed` (row coordinates) when it is given.
    void paint(QPainter &painter, const State &state, const QRect &exposed = QRect()) const;

private:
    void build();
    int addPiece(InlineText text, const QFont &font, const QColor &color, Piece::Role role, int block = -1,
        bool wraps = true);
    QSize layoutBlocks(int available, int x, int y);
    void paintBlock(QPainter &painter, int index, const State &state, const QRect &exposed) const;
    bool isExposed(const QRectF &area, const QRect &exposed) const;

    Inputs m_inputs;
    bool m_isUser = false;
    BubbleKind m_bubbleKind = BubbleKind::Other;
    std::vector<Piece> m_pieces;
    QList<Block> m_blocks;
    QList<QList<int>> m_blockPieces; // per block, its pieces in order
    QList<Chip> m_chips;
    QList<CardSlot> m_cards;
    int m_name = -1;
    int m_badge = -1;
    int m_executionTime = -1;
    int m_time = -1;
    int m_filesTitle = -1;
    int m_userText = -1;
    int m_showMore = -1; // the control's label and the share shown
    int m_shownShare = -1;
    QList<int> m_copyLabels; // per block: the "Copy" piece, -1 for other blocks
    QList<int> m_copiedLabels; // per block: the "Copied" piece
    QList<int> m_languageLabels; // per block: the language piece or -1

    int m_width = -1;
    int m_height = 0;
    QList<CardSize> m_cardSizes;
    QRect m_avatarRect;
    QRect m_bubbleRect;
    QRect m_columnRect;
    QRect m_emojiRect;
    QRect m_headerRect;
    QRect m_badgeRect;
    QRect m_filesTitleRect;
    QRect m_showMoreRect;
};
