/*
 * Maps a file name to a symbol name through an extension table, and turns a byte count into a
 * short size text. Each lookup builds its table once, on its first call. The table is keyed by the
 * lower-cased extension that extensionOf takes from the last path component, and a missing key
 * falls back to "doc". The two tables share their code entries through kCode; their other entries
 * differ.
 */
#include "ui/chat/FileDisplay.h"

#include <QHash>
#include <QStringList>

namespace FileDisplay {

namespace {

using IconTable = QHash<QString, QString>;

// Inverts the symbol groups into an extension-to-symbol hash. If an extension were listed in two
// groups, the later group's symbol would remain, since insert replaces.
IconTable buildTable(std::initializer_list<std::pair<QString, QStringList>> groups)
{
    IconTable table;
    for (const auto &[symbol, extensions] : groups) {
        for (const QString &extension : extensions)
            table.insert(extension, symbol);
    }
    return table;
}

const QString kCode = QStringLiteral("chevron.left.forwardslash.chevron.right");
const QStringList kCodeExtensions
    = {QStringLiteral("swift"), QStringLiteral("py"), QStringLiteral("js"), QStringLiteral("ts"),
        QStringLiteral("rb"), QStringLiteral("go"), QStringLiteral("rs"), QStringLiteral("c"),
        QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("java"), QStringLiteral("kt")};

// The key is already lower-cased, so "Main.CPP" finds "cpp". A name without a dot gives an empty
// key, which no table holds, so the result is "doc".
QString lookUp(const IconTable &table, const QString &path)
{
    return table.value(extensionOf(path), QStringLiteral("doc"));
}

} // namespace

// Examples: "src/archive.tar.gz" gives "gz", "dir.v2/Makefile" gives empty, ".bashrc" gives
// "bashrc" and "name." gives empty. Only "/" separates components here.
QString extensionOf(const QString &path)
{
    // Folders play no part.
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString fileIconName(const QString &path)
{
    static const IconTable table = buildTable({
        {kCode, kCodeExtensions},
        {QStringLiteral("doc.text"),
            {QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("log"), QStringLiteral("csv"),
                QStringLiteral("json"), QStringLiteral("yaml"), QStringLiteral("yml"), QStringLiteral("toml"),
                QStringLiteral("xml")}},
        {QStringLiteral("photo"),
            {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                QStringLiteral("svg"), QStringLiteral("webp"), QStringLiteral("heic"),
                QStringLiteral("tiff")}},
    });
    return lookUp(table, path);
}

QString artifactIconName(const QString &fileName)
{
    static const IconTable table = buildTable({
        {kCode, kCodeExtensions},
        {QStringLiteral("doc.text"),
            {QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("csv"), QStringLiteral("json"),
                QStringLiteral("xml"), QStringLiteral("yaml"), QStringLiteral("yml"),
                QStringLiteral("toml")}},
        {QStringLiteral("photo"),
            {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                QStringLiteral("svg"), QStringLiteral("webp"), QStringLiteral("bmp"),
                QStringLiteral("tiff")}},
        {QStringLiteral("film"),
            {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("avi"),
                QStringLiteral("mkv")}},
        {QStringLiteral("doc.richtext"), {QStringLiteral("pdf")}},
        {QStringLiteral("archivebox"), {QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("gz")}},
    });
    return lookUp(table, fileName);
}

// Integer division rounds down: 1536 gives "1 KB" and 1048575 gives "1023 KB". From 1048576 on the
// value is in MB with one decimal, so 5 × 1024³ bytes prints "5120.0 MB". A negative count stays
// below 1024 and prints in B.
QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    // QString::number is locale-independent: always a "." and no grouping.
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

} // namespace FileDisplay
