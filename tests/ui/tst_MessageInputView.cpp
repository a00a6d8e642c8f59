/*
 * Checks MessageInputView, the message composer, on a Composer fixture: a real chat view model
 * over ChatFixture storage for session "S1" with three agents, temporary workspace and home
 * folders, and an InstantSleeper that records waits instead of sleeping. Tests type with QTest,
 * send input-method, paste and drag events, then read the composer's text, its sendRequested and
 * cancelRequested emissions, the view model's pending attachments and the rows of the two
 * completion lists. The areas covered are key handling with the slash and mention lists,
 * input-method composition, the send and stop buttons, field growth, pasted and dropped
 * attachments, long pasted lines kept in short blocks, and the file search with its
 * additional-folder setting.
 */
#include "app/ChatFixture.h"
#include "app/TutorialTargetRegistry.h"
#include "common/Detach.h"
#include "support/TestTime.h"
#include "ui/chat/AttachmentChipStrip.h"
#include "ui/chat/CompletionListView.h"
#include "ui/chat/ComposerTextEdit.h"
#include "ui/chat/MessageInputView.h"

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Encodes the image in memory in the given Qt format name; a failed save leaves the bytes empty.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage sampleImage(int width = 40, int height = 30)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

// Checks the leading signature that every PNG file starts with, so any re-encoded image can be
// told apart from JPEG or BMP bytes.
bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    // A failed QVERIFY here records the failure but only returns from this helper, and the calling
    // test keeps running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A drag entering `widget` and dropped there, as the desktop delivers it (the drop goes to the
// widget that accepted the enter). Returns whether the drop was accepted.
bool dropOn(QWidget *widget, const QMimeData &data)
{
    // (5, 5) is inside any of the target widgets, and both events use the same point.
    const QPoint position(5, 5);
    QDragEnterEvent enter(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent drop(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    // Both the enter and the drop must be accepted; a rejected enter would mean the desktop never
    // delivers the drop.
    return enter.isAccepted() && drop.isAccepted();
}

// Keys written as "Down,Shift+Return,Esc" (one QKeySequence per item).
void pressKeys(QWidget *widget, const QString &keys)
{
    // SkipEmptyParts and trimmed() allow stray commas and spaces in the table strings.
    for (const QString &item : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Each item is one combination, such as "Shift+Return", so only the sequence's first entry
        // is used.
        const QKeyCombination combination = QKeySequence::fromString(item.trimmed())[0];
        QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    }
}

// A composer over a real chat view model for session "S1" with Alice, Bob and the facilitator
// Aldo, in this order; its workspace folder lies in a temporary root.
struct Composer
{
    Composer()
        : alice(f.storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("Alice"), QStringLiteral("2026-01-01T00:00:01Z")))
        , bob(f.storage.addAgent(
              QStringLiteral("A2"), QStringLiteral("Bob"), QStringLiteral("2026-01-01T00:00:02Z")))
        , aldo(f.storage.addAgent(
              QStringLiteral("A3"), QStringLiteral("Aldo"), QStringLiteral("2026-01-01T00:00:03Z")))
        , session(f.addSession(QStringLiteral("S1"), {alice, bob, aldo}, aldo.id))
    {
        // The session's workspace is the root plus the session id; its entries are listed under
        // "workspace".
        workspace = root.path() + QStringLiteral("/S1");
        QDir().mkpath(workspace);
        ComposerEnvironment environment;
        environment.workspaceRoot = root.path();
        environment.homePath = home.path();
        // Debounce waits go to this sleeper, which records the asked duration (see the 150 ms
        // check) and returns at once.
        environment.sleeper = &sleeper;
        auto *layout = new QVBoxLayout(&window);
        // The stretch keeps the composer at the bottom, so it grows upwards as the field gains
        // lines.
        layout->addStretch(1);
        input = new MessageInputView(*f.vm, environment, &window);
        layout->addWidget(input);
        input->setSession(session);
        window.resize(600, 500);
        window.show();
        input->editor()->setFocus();
    }

    ~Composer()
    {
        // A file search may still be listing on a worker.
        QThreadPool::globalInstance()->waitForDone();
    }

    ComposerTextEdit *editor() const { return input->editor(); }
    // Reads the view model's list, not the chip strip, which updates later.
    QList<PendingAttachment> attachments() const { return f.vm->pendingAttachments(); }
    // A row's text is its name, optionally followed by a tab and a tag such as "crown",
    // "workspace" or a "~" folder.
    QStringList rows(const CompletionListView *list) const
    {
        QStringList texts;
        for (int i = 0; i < list->rowCount(); ++i)
            texts << list->rowText(i);
        return texts;
    }

    ChatFixture f;
    QTemporaryDir root;
    QTemporaryDir home;
    QString workspace;
    InstantSleeper sleeper;
    Agent alice;
    Agent bob;
    Agent aldo;
    Session session;
    // The window parents the composer, so the view is deleted with it.
    QWidget window;
    MessageInputView *input = nullptr;
};

} // namespace

class TestMessageInputView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyTable_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sends");

        // "text" is the composer's text after the keys and "sends" how often sendRequested fired.
        QTest::newRow("return sends") << "hello"
                                      << "Return"
                                      << "hello" << 1;
        QTest::newRow("keypad enter sends") << "hello"
                                            << "Enter"
                                            << "hello" << 1;
        // Shift+Return adds a line break; Return on text that is only blanks sends nothing and
        // leaves the text as it is.
        QTest::newRow("return on blank text") << "  "
                                              << "Shift+Return,Return"
                                              << "  \n"
                                              << 0;
        QTest::newRow("shift-return breaks the line at the caret") << "abcd"
                                                                   << "Left,Left,Shift+Return"
                                                                   << "ab\ncd" << 0;
        // Choosing a command replaces the text with the command and a space, and does not send.
        QTest::newRow("return chooses the first command") << "/tog"
                                                          << "Return"
                                                          << "/autonomous " << 0;
        QTest::newRow("down moves through commands") << "/tog"
                                                     << "Down,Return"
                                                     << "/reactions " << 0;
        QTest::newRow("up stops at the first command") << "/tog"
                                                       << "Down,Up,Up,Return"
                                                       << "/autonomous " << 0;
        // Down stops on the last of the five matching commands and Up on the first, without
        // wrapping.
        QTest::newRow("down stops at the last command") << "/tog"
                                                        << "Down,Down,Down,Down,Down,Return"
                                                        << "/processes " << 0;
        // Tab chooses a member but not a command, so the text stays "/tog".
        QTest::newRow("tab leaves the command list alone") << "/tog"
                                                           << "Tab"
                                                           << "/tog" << 0;
        // After Esc closes the list, Return sends the text as typed.
        QTest::newRow("escape closes the command list") << "/tog"
                                                        << "Esc,Return"
                                                        << "/tog" << 1;
        QTest::newRow("return chooses a member") << "hi @Ali"
                                                 << "Return"
                                                 << "hi @Alice " << 0;
        QTest::newRow("tab chooses a member") << "hi @B"
                                              << "Tab"
                                              << "hi @Bob " << 0;
        // "@al" lists Alice then Aldo, so one Down picks Aldo.
        QTest::newRow("down moves through members") << "@al"
                                                    << "Down,Return"
                                                    << "@Aldo " << 0;
        QTest::newRow("escape closes the mention list") << "hi @Ali"
                                                        << "Esc,Return"
                                                        << "hi @Ali" << 1;
        // The trailing space ends the mention word, so no list is open and Return sends.
        QTest::newRow("a space closes the mention list") << "hi @Ali "
                                                         << "Return"
                                                         << "hi @Ali " << 1;
    }
    void keyTable()
    {
        QFETCH(QString, typed);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, sends);
        // A fresh composer for each row, so no state carries over from one row to the next.
        Composer c;
        QSignalSpy sent(c.input, &MessageInputView::sendRequested);
        QTest::keyClicks(c.editor(), typed);
        pressKeys(c.editor(), keys);
        QCOMPARE(c.input->text(), text);
        QCOMPARE(sent.size(), sends);
    }

    void compositionIsTheInputMethodsUntilCommitted()
    {
        Composer c;
        QSignalSpy sent(c.input, &MessageInputView::sendRequested);
        QTest::keyClicks(c.editor(), QStringLiteral("/tog"));
        QVERIFY(c.input->slashList()->isVisible());

        // An open composition: the completion sees committed text only, and the keys of the
        // table are the input method's.
        QInputMethodEvent preedit(QStringLiteral("@あり"), {});
        QApplication::sendEvent(c.editor(), &preedit);
        QVERIFY(c.editor()->isComposing());
        QCOMPARE(c.input->text(), QStringLiteral("/tog"));
        QVERIFY(!c.input->mentionList()->isVisible());
        // During composition these keys belong to the input method: the command highlight stays at
        // 0 and the list stays open.
        pressKeys(c.editor(), QStringLiteral("Down,Tab,Esc"));
        QCOMPARE(c.input->completion().slashIndex(), 0);
        QVERIFY(c.input->slashList()->isVisible());

        // Return commits the composition: it neither chooses a command nor sends.
        pressKeys(c.editor(), QStringLiteral("Return"));
        QVERIFY(!c.editor()->isComposing());
        QCOMPARE(c.input->text(), QStringLiteral("/tog@あり"));
        QCOMPARE(sent.size(), 0);

        // A committed Japanese text; Return then sends it.
        c.input->setText(QString());
        QInputMethodEvent typing(QStringLiteral("にほんご"), {});
        QApplication::sendEvent(c.editor(), &typing);
        // A commit event with no preedit replaces the open composition with the committed string.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本語"));
        QApplication::sendEvent(c.editor(), &commit);
        QCOMPARE(c.input->text(), QStringLiteral("日本語"));
        QCOMPARE(sent.size(), 0);
        pressKeys(c.editor(), QStringLiteral("Return"));
        QCOMPARE(sent.size(), 1);

        // A committed "@" opens the mention list.
        c.input->setText(QString());
        QInputMethodEvent at;
        at.setCommitString(QStringLiteral("@"));
        QApplication::sendEvent(c.editor(), &at);
        QVERIFY(c.input->mentionList()->isVisible());
        // With a bare "@" the facilitator entry heads the list, before the members.
        QCOMPARE(c.input->mentionList()->rowText(0), QStringLiteral("ファシリテーター"));
    }

    void sendAndStopFollowTextAttachmentsAndLoading()
    {
        Composer c;
        QSignalSpy sent(c.input, &MessageInputView::sendRequested);
        QSignalSpy cancelled(c.input, &MessageInputView::cancelRequested);
        QToolButton *send = c.input->sendButton();
        QToolButton *stop = c.input->stopButton();
        QVERIFY(send->isVisible() && !stop->isVisible());
        // The button is disabled while the text is empty or only whitespace.
        QVERIFY(!send->isEnabled());
        c.input->setText(QStringLiteral(" \n\t"));
        QVERIFY(!send->isEnabled());

        // An attachment alone: the button sends, Return does not.
        const QString file = c.root.filePath(QStringLiteral("notes.txt"));
        writeFile(file);
        c.input->addAttachment(file);
        QVERIFY(send->isEnabled());
        // An attachment enables the button, but Return still needs non-blank text to send.
        pressKeys(c.editor(), QStringLiteral("Return"));
        QCOMPARE(sent.size(), 0);
        QTest::mouseClick(send, Qt::LeftButton);
        QCOMPARE(sent.size(), 1);

        // While a message is processed: the stop button replaces send and Return does nothing.
        using Step = FakeChatEngine::Step;
        // Loads the session's messages into the view model before sending.
        c.f.vm->loadMessages(c.session.id);
        // The engine reports the user message and then holds, so the view model stays loading
        // until release().
        c.f.engine.scriptUserMessage({Step::reportUser(), Step::hold()});
        // The send operation is detached, so the test carries on while the engine holds.
        detach(c.f.vm->sendMessage(QStringLiteral("q"), c.session, {}), lcChatVM(), QStringLiteral("send"));
        QVERIFY(c.f.vm->isLoading());
        QVERIFY(!send->isVisible() && stop->isVisible());
        c.input->setText(QStringLiteral("more"));
        // Return does nothing while loading; the count stays at the one earlier send.
        pressKeys(c.editor(), QStringLiteral("Return"));
        QCOMPARE(sent.size(), 1);
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(cancelled.size(), 1);

        // Releasing the held step ends processing, and the buttons swap back.
        c.f.engine.release();
        QTRY_VERIFY(!c.f.vm->isLoading());
        QVERIFY(send->isVisible() && !stop->isVisible());
        // Waiting for the engine before the fixture is destroyed keeps its work from running past
        // it.
        c.f.engine.waitForIdle();
    }

    void theFieldGrowsToFiveLinesThenScrolls()
    {
        Composer c;
        ComposerTextEdit *field = c.editor();
        const int one = field->height();
        c.input->setText(QStringLiteral("1\n2\n3"));
        const int three = field->height();
        QVERIFY(three > one);
        c.input->setText(QStringLiteral("1\n2\n3\n4\n5"));
        const int five = field->height();
        // Going from three to five lines adds as much height as going from one to three.
        QCOMPARE(five - three, three - one);
        c.input->setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        // Beyond five lines the height stays put and the field scrolls.
        QCOMPARE(field->height(), five);
        QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        c.input->setText(QString());
        QCOMPARE(field->height(), one);
    }

    void pasteThroughTheClipboard_data()
    {
        QTest::addColumn<QString>("format"); // "text", a MIME type, or "qimage"
        QTest::addColumn<bool>("attaches");
        // The "broken" row offers undecodable data as image/png plus a text fallback.
        QTest::addColumn<bool>("bytesKept"); // the pasted bytes stored as they came
        QTest::newRow("text") << "text" << false << false;
        QTest::newRow("png") << "image/png" << true << true;
        QTest::newRow("jpeg becomes png") << "image/jpeg" << true << false;
        QTest::newRow("bmp becomes png") << "image/bmp" << true << false;
        QTest::newRow("qt image becomes png") << "qimage" << true << false;
        QTest::newRow("undecodable png data is not an image") << "broken" << false << false;
    }
    void pasteThroughTheClipboard()
    {
        QFETCH(QString, format);
        QFETCH(bool, attaches);
        QFETCH(bool, bytesKept);
        Composer c;
        QTest::keyClicks(c.editor(), QStringLiteral("ab"));
        // setMimeData hands ownership of this object to the clipboard.
        auto *data = new QMimeData;
        QByteArray bytes;
        const QImage image = sampleImage();
        if (format == QLatin1String("text")) {
            data->setText(QStringLiteral("貼り付け"));
        } else if (format == QLatin1String("qimage")) {
            data->setImageData(image);
        } else if (format == QLatin1String("broken")) {
            data->setData(QStringLiteral("image/png"), "not an image");
            data->setText(QStringLiteral("fallback"));
        } else {
            // The MIME type picks the Qt encoder; JPEG and BMP data must come back re-encoded as
            // PNG.
            bytes = encoded(image,
                format == QLatin1String("image/png")        ? "PNG"
                    : format == QLatin1String("image/jpeg") ? "JPEG"
                                                            : "BMP");
            data->setData(format, bytes);
        }
        QGuiApplication::clipboard()->setMimeData(data);
        // Ctrl+V pastes at the caret, after the "ab" typed above.
        QTest::keyClick(c.editor(), Qt::Key_V, Qt::ControlModifier);

        if (!attaches) {
            QVERIFY(c.attachments().isEmpty());
            QCOMPARE(c.input->text(),
                format == QLatin1String("text") ? QStringLiteral("ab貼り付け")
                                                : QStringLiteral("abfallback"));
            return;
        }
        QCOMPARE(c.input->text(), QStringLiteral("ab"));
        QCOMPARE(c.attachments().size(), 1);
        const PendingAttachment pasted = c.attachments().first();
        QCOMPARE(pasted.fileName, QStringLiteral("Pasted Image.png"));
        // A pasted image has no file path; its bytes are kept in memory as PNG.
        QVERIFY(!pasted.filePath);
        QVERIFY(pasted.imageData && isPng(*pasted.imageData));
        if (bytesKept)
            QCOMPARE(*pasted.imageData, bytes);
        // Re-encoding keeps the 40 × 30 pixel size.
        QCOMPARE(QImage::fromData(*pasted.imageData).size(), image.size());
        // The preview is decoded on a worker and arrives after the chip.
        QTRY_VERIFY(c.attachments().first().thumbnail);
        QTRY_COMPARE(c.input->attachmentStrip()->chipCount(), 1);
        QTRY_VERIFY(c.input->attachmentStrip()->showsThumbnail(0));
    }

    // A pasted line longer than the field lays out at once is held in short blocks; the message,
    // copies, line breaks, choices and undo all see the line as it was pasted.
    void aLongPastedLineStaysOneLine()
    {
        Composer c;
        QString line;
        // Items are added until the line is at least three times kLongestBlock long, so it cannot
        // fit in fewer than three blocks.
        for (int i = 0; line.size() < 3 * ComposerTextEdit::kLongestBlock; ++i)
            line += QStringLiteral("{\"id\":%1,\"name\":\"項目_%1\"}").arg(i); // no spaces: cut anywhere
        const QString pasted = QStringLiteral("intro\r\n") + line + QStringLiteral("\nlast");
        QTest::keyClicks(c.editor(), QStringLiteral("ab "));
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(c.editor(), Qt::Key_V, Qt::ControlModifier);

        // The typed "ab " comes first and the pasted "\r\n" becomes "\n".
        const QString expected = QStringLiteral("ab intro\n") + line + QStringLiteral("\nlast");
        QCOMPARE(c.input->text(), expected);
        QTextDocument *document = c.editor()->document();
        // One block for "ab intro", at least three for the long line and one for "last", hence
        // more than four.
        QVERIFY(document->blockCount() > 4);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= ComposerTextEdit::kLongestBlock);

        // What the completion reads around the caret is the field's text, soft breaks included.
        const QString shown = c.editor()->toPlainText();
        // Starting points at the very start, inside "intro" and just before the first piece
        // boundary, each read a span that crosses into later pieces.
        for (const qsizetype from : {qsizetype(0), qsizetype(6), ComposerTextEdit::kLongestBlock - 10})
            QCOMPARE(c.editor()->textBetween(from, from + 2 * ComposerTextEdit::kLongestBlock + 20),
                shown.mid(from, 2 * ComposerTextEdit::kLongestBlock + 20));

        c.editor()->selectAll();
        c.editor()->copy();
        // A copy gives the pasted line unbroken, without the piece boundaries.
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);

        // A line break typed inside the long line is a real one: the line comes out in two.
        QTextCursor inside(document);
        // This position lies inside the long line's pieces, since the line is at least 3 ×
        // kLongestBlock long.
        inside.setPosition(int(QStringLiteral("ab intro\n").size() + 2 * ComposerTextEdit::kLongestBlock));
        c.editor()->setTextCursor(inside);
        QTest::keyClick(c.editor(), Qt::Key_Return, Qt::ShiftModifier);
        const QStringList lines = c.input->text().split(QLatin1Char('\n'));
        // A typed break is a real one: "ab intro", the two halves of the line, then "last".
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(1) + lines.at(2), line);
        QTest::keyClick(c.editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(c.input->text(), expected);

        // Backspace at a piece's start and Delete at a piece's end take a character of the line.
        const QString head = QStringLiteral("ab intro\n");
        // Block 0 is "ab intro", block 1 the long line's first piece and block 2 its second.
        const QTextBlock second = document->findBlockByNumber(2);
        const int firstPiece = document->findBlockByNumber(1).length() - 1;
        QTextCursor atPiece(second);
        c.editor()->setTextCursor(atPiece);
        QTest::keyClick(c.editor(), Qt::Key_Backspace);
        // Backspace at the start of the second piece deletes the last character of the first
        // piece, since a piece boundary is no character.
        QCOMPARE(c.input->text(), QString(expected).remove(head.size() + firstPiece - 1, 1));
        QTest::keyClick(c.editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(c.input->text(), expected);
        QTextCursor beforePiece(document->findBlockByNumber(1));
        beforePiece.movePosition(QTextCursor::EndOfBlock);
        c.editor()->setTextCursor(beforePiece);
        QTest::keyClick(c.editor(), Qt::Key_Delete);
        // Delete at the end of the first piece removes the first character of the second.
        QCOMPARE(c.input->text(), QString(expected).remove(head.size() + firstPiece, 1));
        QTest::keyClick(c.editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(c.input->text(), expected);

        // A mention chosen after it leaves the line whole.
        c.editor()->moveCursor(QTextCursor::End);
        // " @Al" lists Alice first, and Return chooses her.
        QTest::keyClicks(c.editor(), QStringLiteral(" @Al"));
        QTest::keyClick(c.editor(), Qt::Key_Return);
        QCOMPARE(c.input->text(), expected + QStringLiteral(" @Alice "));

        // So does setting the text, as a draft comes back.
        c.input->setText(expected);
        QCOMPARE(c.input->text(), expected);
        QVERIFY(document->blockCount() > 4);
    }

    void dropsAddFilesOrImageData()
    {
        Composer c;
        const QString jpg = c.root.filePath(QStringLiteral("photo.JPG"));
        writeFile(jpg, encoded(sampleImage(200, 100), "JPEG"));
        const QString heic = c.root.filePath(QStringLiteral("photo.heic"));
        writeFile(heic, encoded(sampleImage(), "PNG"));
        const QString text = c.root.filePath(QStringLiteral("要件.txt"));
        writeFile(text);

        // Three local files (and a web link, skipped) dropped on the text field.
        QMimeData files;
        // The web link is skipped, which leaves three local files.
        files.setUrls({QUrl::fromLocalFile(jpg), QUrl(QStringLiteral("https://example.com/a.png")),
            QUrl::fromLocalFile(heic), QUrl::fromLocalFile(text)});
        // A text edit takes drops on its viewport, so the drag goes there.
        QVERIFY(dropOn(c.editor()->viewport(), files));
        QCOMPARE(c.input->text(), QString());
        QCOMPARE(c.attachments().size(), 3);
        QCOMPARE(c.attachments()[0].fileName, QStringLiteral("photo.JPG"));
        QCOMPARE(c.attachments()[0].filePath, jpg);
        // The thumbnail is made on a worker, so the test polls for it.
        QTRY_VERIFY(c.attachments()[0].thumbnail); // capital extension still previews
        QThreadPool::globalInstance()->waitForDone();
        // Waiting for the workers and delivering their results first makes sure the missing heic
        // thumbnail is not just late; the file holds PNG bytes, so its extension is what decides.
        QCoreApplication::processEvents();
        QVERIFY(!c.attachments()[1].thumbnail); // heic never does
        QCOMPARE(c.attachments()[2].fileName, QStringLiteral("要件.txt"));
        QVERIFY(!c.attachments()[2].imageData);
        AttachmentChipStrip *strip = c.input->attachmentStrip();
        QCOMPARE(strip->chipCount(), 3);
        QVERIFY(strip->showsThumbnail(0) && !strip->showsThumbnail(1));

        // Image data dropped on the composer: re-encoded PNG named "Dropped Image.png".
        QMimeData image;
        image.setData(QStringLiteral("image/jpeg"), encoded(sampleImage(), "JPEG"));
        // The attach button accepts dropped image data too, stored under a fixed name.
        QVERIFY(dropOn(c.input->attachButton(), image));
        QCOMPARE(c.attachments().size(), 4);
        QCOMPARE(c.attachments()[3].fileName, QStringLiteral("Dropped Image.png"));
        QVERIFY(isPng(*c.attachments()[3].imageData));

        // Plain text is no attachment.
        QMimeData words;
        words.setText(QStringLiteral("just words"));
        // Plain text is refused, and the drop reports not accepted.
        QVERIFY(!dropOn(c.input->attachButton(), words));
        QCOMPARE(c.attachments().size(), 4);

        // The same file twice is two attachments; removing one keeps the other.
        c.input->addAttachment(text);
        QCOMPARE(c.attachments().size(), 5);
        // Adding the same path twice gives two attachments with different ids.
        QVERIFY(c.attachments()[2].id != c.attachments()[4].id);
        // Removing chip 2 (the first 要件.txt) moves the later entries up: the dropped image to
        // index 2, the second 要件.txt to index 3.
        QTest::mouseClick(strip->removeButton(2), Qt::LeftButton);
        QCOMPARE(c.attachments().size(), 4);
        QCOMPARE(c.attachments()[3].fileName, QStringLiteral("要件.txt"));
        // The strip rebuilds later than the list changes, hence QTRY.
        QTRY_COMPARE(strip->chipCount(), 4);
    }

    void openPanelAttachesEveryChosenFile()
    {
        Composer c;
        QTest::mouseClick(c.input->attachButton(), Qt::LeftButton);
        QFileDialog *panel = c.input->filePanel();
        QVERIFY(panel);
        QCOMPARE(panel->windowModality(), Qt::WindowModal);
        QCOMPARE(panel->fileMode(), QFileDialog::ExistingFiles);
        const QString first = c.root.filePath(QStringLiteral("a.md"));
        const QString second = c.root.filePath(QStringLiteral("b.png"));
        writeFile(first);
        writeFile(second, encoded(sampleImage(), "PNG"));
        // Emits the dialog's selection signal directly instead of driving the native dialog.
        Q_EMIT panel->filesSelected({first, second});
        QCOMPARE(c.attachments().size(), 2);
        QCOMPARE(c.attachments()[1].filePath, second);
        panel->reject();
        // The panel goes away after reject returns and adds nothing more.
        QTRY_VERIFY(!c.input->filePanel());
        QCOMPARE(c.attachments().size(), 2);
    }

    void additionalDirectoriesComeFromTheSessionsOwnSetting_data()
    {
        QTest::addColumn<QString>("value"); // "%1" is the extra folder; empty: no setting
        QTest::addColumn<bool>("listed");
        // Entries with a path and a label, or a plain list of paths, add the folder; a JSON object
        // or a bare path does not.
        QTest::newRow("entries") << R"([{"path": "%1", "label": "参考", "readOnly": true}])" << true;
        QTest::newRow("older list of paths") << R"(["%1"])" << true;
        QTest::newRow("other JSON") << R"({"path": "%1"})" << false;
        QTest::newRow("not JSON") << "%1" << false;
        QTest::newRow("no setting") << QString() << false;
    }
    void additionalDirectoriesComeFromTheSessionsOwnSetting()
    {
        QFETCH(QString, value);
        QFETCH(bool, listed);
        Composer c;
        const QString extra = c.home.filePath(QStringLiteral("refs"));
        QDir().mkpath(extra);
        writeFile(extra + QStringLiteral("/memo.txt"));
        writeFile(c.workspace + QStringLiteral("/plan.md"));
        // The session setting is written only for rows that have a value.
        if (!value.isEmpty())
            c.f.storage.manager().sessionSettings().set(
                c.session.id, QStringLiteral("cli.additionalDirectories"), value.arg(extra));
        // The global value never counts.
        c.f.storage.manager().settings().set(
            QStringLiteral("cli.additionalDirectories"), QStringLiteral("[\"%1\"]").arg(extra));

        QSignalSpy searched(c.input, &MessageInputView::fileSearchFinished);
        QTest::keyClicks(c.editor(), QStringLiteral("@"));
        // The "@" starts a file search on a worker; the test waits up to five seconds for it to
        // finish.
        QVERIFY(searched.wait(5000));
        QStringList expected {QStringLiteral("plan.md\tworkspace")};
        if (listed)
            expected << QStringLiteral("memo.txt\t~/refs");
        // mid(4) skips the facilitator entry and the three members. Files are tagged with their
        // folder, "~/refs" for a folder under the home path.
        QCOMPARE(c.rows(c.input->mentionList()).mid(4), expected);
    }

    void completionChoosesMembersTheFacilitatorFilesAndCommands()
    {
        Composer c;
        TutorialTargetRegistry targets;
        c.input->registerTutorialTarget(targets);
        // Registration maps the MessageInput target to the composer's input row.
        QCOMPARE(targets.target(TutorialTarget::MessageInput), c.input->inputRow());

        // Workspace entries and an additional folder (the workspace again and another one).
        const QString extra = c.home.filePath(QStringLiteral("refs"));
        QDir().mkpath(extra);
        writeFile(c.workspace + QStringLiteral("/report.md"));
        QDir().mkpath(c.workspace + QStringLiteral("/src"));
        writeFile(extra + QStringLiteral("/report-old.md"));
        // The workspace itself is also named as an additional folder, to check that its files are
        // listed only once.
        c.f.storage.manager().sessionSettings().set(c.session.id, QStringLiteral("cli.additionalDirectories"),
            QStringLiteral("[\"%1\", \"%2\"]").arg(c.workspace, extra));
        CompletionListView *mentions = c.input->mentionList();

        // Members matching "al": Alice, then Aldo with the crown; no facilitator entry.
        QTest::keyClicks(c.editor(), QStringLiteral("hello @al"));
        // A filtered query lists matching members only; the facilitator is marked with a "crown"
        // tag.
        QCOMPARE(c.rows(mentions), (QStringList {QStringLiteral("Alice"), QStringLiteral("Aldo\tcrown")}));
        // Each keystroke asks the sleeper for a 150 ms wait before the completion refreshes.
        QCOMPARE(c.sleeper.requested().last(), std::chrono::milliseconds(150));

        // "@" alone: the facilitator entry first, every member, then the files.
        c.input->setText(QString());
        QTest::keyClicks(c.editor(), QStringLiteral("@"));
        // Four member rows plus report.md, src and report-old.md make seven; the files arrive from
        // the worker, hence QTRY.
        QTRY_COMPARE(c.rows(mentions).size(), 7);
        const QStringList all = c.rows(mentions);
        QCOMPARE(all.mid(0, 4),
            (QStringList {QStringLiteral("ファシリテーター"), QStringLiteral("Alice"), QStringLiteral("Bob"),
                QStringLiteral("Aldo\tcrown")}));
        // Each path once (the workspace wins), the additional folder under its "~" name.
        QVERIFY(all.contains(QStringLiteral("report.md\tworkspace")));
        QVERIFY(all.contains(QStringLiteral("src\tworkspace")));
        QVERIFY(all.contains(QStringLiteral("report-old.md\t~/refs")));
        QTest::mouseClick(mentions->row(0), Qt::LeftButton);
        // Choosing the facilitator entry writes it as a mention with a trailing space.
        QCOMPARE(c.input->text(), QStringLiteral("@ファシリテーター "));

        // A file: the "@" word goes, the file is attached.
        c.input->setText(QString());
        // "report." matches report.md but not report-old.md.
        QTest::keyClicks(c.editor(), QStringLiteral("see @report."));
        QTRY_COMPARE(c.rows(mentions), (QStringList {QStringLiteral("report.md\tworkspace")}));
        QTest::mouseClick(mentions->row(0), Qt::LeftButton);
        // Choosing a file removes the "@" word and attaches the file instead.
        QCOMPARE(c.input->text(), QStringLiteral("see "));
        QCOMPARE(c.attachments().size(), 1);
        QCOMPARE(c.attachments()[0].filePath, c.workspace + QStringLiteral("/report.md"));
        QVERIFY(!mentions->isVisible());

        // A folder: its path written after the "@", the list stays open on it.
        c.input->setText(QString());
        QTest::keyClicks(c.editor(), QStringLiteral("@sr"));
        QTRY_COMPARE(c.rows(mentions), (QStringList {QStringLiteral("src\tworkspace")}));
        QTest::mouseClick(mentions->row(0), Qt::LeftButton);
        // Choosing a folder writes its absolute path with a trailing "/" after the "@", and the
        // list stays open for its contents.
        QCOMPARE(c.input->text(), QStringLiteral("@") + c.workspace + QStringLiteral("/src/"));
        QVERIFY(c.input->completion().showMentionList());

        // A slash command replaces the whole text.
        c.input->setText(QString());
        QTest::keyClicks(c.editor(), QStringLiteral("/AGENT"));
        // An uppercase query still lists five commands.
        QCOMPARE(c.rows(c.input->slashList()).size(), 5);
        QTest::mouseClick(c.input->slashList()->row(1), Qt::LeftButton);
        // Choosing a command replaces the whole text and closes the list.
        QCOMPARE(c.input->text(), QStringLiteral("/discuss "));
        QVERIFY(!c.input->slashList()->isVisible());
    }
};

// QTEST_MAIN creates the QApplication that the widgets, clipboard and drag events need.
QTEST_MAIN(TestMessageInputView)
#include "tst_MessageInputView.moc"
