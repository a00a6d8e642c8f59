/*
 * Turns an InlineText into a rich-text fragment for a QLabel. toHtml cuts the plain text at every
 * range edge and works out which styles cover each piece. It emits each piece escaped, inside a
 * span carrying those styles, and wraps it in an anchor when a link covers it. cssColor formats
 * the colour values and escapeSegment prepares the piece text.
 */
#include "ui/chat/InlineTextHtml.h"

#include <QFontDatabase>
#include <QSet>

#include <algorithm>

namespace {

QString cssColor(const QColor &color)
{
    // Alpha goes out as a fraction with three decimals, so an alpha of 128 out of 255 is written
    // as 0.502.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QString escapeSegment(const QString &segment)
{
    // Escaping comes first so the inserted <br> tags are not escaped themselves. The outer
    // pre-wrap span keeps runs of spaces.
    QString html = segment.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

} // namespace

namespace InlineTextHtml {

QString toHtml(const InlineText &text, const Colors &colors)
{
    // Cut the text at every range edge; each piece gets the styles of the ranges covering it.
    QList<qsizetype> cuts {0, text.text.size()};
    for (const InlineRange &range : text.ranges) {
        // Edges are clamped to the text so no cut falls outside it. For a 5-character text with
        // ranges [1,4) and [2,9), the cuts are 0,5,1,4,2,5; after sorting and de-duplication they
        // become 0,1,2,4,5.
        cuts << std::clamp<qsizetype>(range.start, 0, text.text.size())
             << std::clamp<qsizetype>(range.end(), 0, text.text.size());
    }
    std::sort(cuts.begin(), cuts.end());
    // Removing duplicates keeps any piece from being empty, so a zero-length range adds an edge
    // but styles nothing.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    const QString codeFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toHtmlEscaped();
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype start = cuts[i];
        const qsizetype end = cuts[i + 1];
        bool emphasis = false, strong = false, strike = false, code = false, mention = false;
        qsizetype link = -1;
        for (qsizetype r = 0; r < text.ranges.size(); ++r) {
            const InlineRange &range = text.ranges[r];
            // Every range edge is a cut, so a range that starts at or before the piece and ends at
            // or after it covers the whole piece; any other range misses it entirely.
            if (range.start > start || range.end() < end)
                continue;
            switch (range.style) {
            case InlineRange::Style::Emphasis:
                emphasis = true;
                break;
            case InlineRange::Style::Strong:
                strong = true;
                break;
            case InlineRange::Style::Strikethrough:
                strike = true;
                break;
            case InlineRange::Style::Code:
                code = true;
                break;
            case InlineRange::Style::Link:
                // When several link ranges cover a piece, the last one in list order wins and its
                // index becomes the href.
                link = r;
                break;
            case InlineRange::Style::Mention:
                mention = true;
                break;
            }
        }
        QStringList css;
        if (mention) {
            // The mention font replaces every other font of its characters.
            css << QStringLiteral("color: %1").arg(cssColor(colors.accent))
                << QStringLiteral("font-size: 13px") << QStringLiteral("font-weight: 600")
                << QStringLiteral("font-style: normal");
        } else {
            if (emphasis)
                css << QStringLiteral("font-style: italic");
            if (strong)
                css << QStringLiteral("font-weight: 700");
            if (code) {
                css << QStringLiteral("font-family: '%1'").arg(codeFamily)
                    << QStringLiteral("background-color: %1").arg(cssColor(colors.codeBackground));
            }
            if (link >= 0)
                css << QStringLiteral("color: %1").arg(cssColor(colors.link));
        }
        // Strikethrough and underline share one text-decoration declaration, because a second
        // declaration in the same style would replace the first.
        QStringList decorations;
        if (strike)
            decorations << QStringLiteral("line-through");
        if (link >= 0)
            decorations << QStringLiteral("underline");
        if (!decorations.isEmpty())
            css << QStringLiteral("text-decoration: %1").arg(decorations.join(QLatin1Char(' ')));

        QString piece = escapeSegment(text.text.mid(start, end - start));
        if (!css.isEmpty())
            piece = QStringLiteral("<span style=\"%1\">%2</span>").arg(css.join(QStringLiteral("; ")), piece);
        // The href is the range index, such as "2", not the target. The anchor's own decoration is
        // switched off so that only the inner span's underline shows.
        if (link >= 0)
            piece = QStringLiteral("<a href=\"%1\" style=\"text-decoration: none;\">%2</a>")
                        .arg(QString::number(link), piece);
        html += piece;
    }
    html += QStringLiteral("</span>");
    return html;
}

} // namespace InlineTextHtml
