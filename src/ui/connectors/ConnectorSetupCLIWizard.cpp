// The wizard that adds a command-line tool by the path of its executable.

#include "common/Error.h"
#include "common/Logging.h"
#include "common/PathText.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "connectors/CLIDetector.h"
#include "storage/DatabaseManager.h"
#include "ui/connectors/ConnectorSetupViewModel.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <pwd.h>

COLLOQUIN_DECLARE_LOG(lcConnectorSetupVM)

namespace {

// GCC 12 destroys a coroutine parameter twice when a lambda inside the coroutine captures
// it: the future is made outside and awaited here.
QCoro::Task<std::optional<QString>> awaitOutput(QFuture<std::optional<QString>> future)
{
    std::optional<QString> output = co_await future;
    co_return output;
}

QString homeOf(const QString &user)
{
    // Looks the user up in the password database. An unknown user, or an entry with no home
    // directory, gives an empty string, which expandTilde treats as no such user.
    const QByteArray name = user.toLocal8Bit();
    const passwd *entry = ::getpwnam(name.constData());
    if (!entry || !entry->pw_dir)
        return {};
    return QString::fromLocal8Bit(entry->pw_dir);
}

} // namespace

QString ConnectorSetupViewModel::expandTilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    // Only the first slash ends the user name. "~dev/bin/tool" splits into user "dev" and rest
    // "/bin/tool". "~/bin" gives an empty user, so the current home is used. "~dev" with no slash
    // expands to that user's home alone.
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    const QString home = user.isEmpty() ? QDir::homePath() : homeOf(user);
    if (home.isEmpty())
        return path; // no such user: the path is taken as written
    return home + rest;
}

QCoro::Task<std::optional<QString>> ConnectorSetupViewModel::readCLIVersionOutput(
    QString path, std::chrono::milliseconds limit)
{
    // Runs the tool with --version on a worker thread, under the given time limit, so the UI
    // thread is not held by the executable.
    return awaitOutput(QtConcurrent::run([path, limit] {
        return CLIDetector::runCapturingOutput(path, {QStringLiteral("--version")}, limit);
    }));
}

void ConnectorSetupViewModel::openCLIWizard()
{
    // The form is cleared between the two mode changes, so the wizard opens on an empty path
    // input.
    setSheetMode(SheetMode::list);
    resetManualCLIForm();
    setSheetMode(SheetMode::cliWizard);
    setCLIWizardStep(CLIWizardStep::pathInput);
}

void ConnectorSetupViewModel::detectManualCLIAdapter()
{
    // An empty path clears both the adapter and the error, so the form shows neither.
    const QString trimmed = Text::trimmed(m_manualCLIPath);
    if (trimmed.isEmpty()) {
        setDetectedAdapterType(std::nullopt);
        setManualCLIValidationError(std::nullopt);
        return;
    }
    const QFileInfo file(expandTilde(trimmed));
    // After tilde expansion the path must name an existing executable file. A directory, or a file
    // without execute permission, is refused.
    if (!file.isFile() || !file.isExecutable()) {
        setDetectedAdapterType(std::nullopt);
        setManualCLIValidationError(tr("実行可能ファイルが見つかりません"));
        return;
    }
    setManualCLIValidationError(std::nullopt);
    // The adapter type is chosen by CLIDetector from the expanded file path.
    setDetectedAdapterType(CLIDetector::adapterType(file.filePath()));
}

QCoro::Task<> ConnectorSetupViewModel::addManualCLI()
{
    // A second press while adding is ignored. Every return below clears the flag, except the one
    // taken when the view model is gone.
    if (m_isAddingCLI)
        co_return;
    setIsAddingCLI(true);
    const QString path = expandTilde(Text::trimmed(m_manualCLIPath));
    // The command is the file's last path component, so "~/bin/mytool" is stored as command
    // "mytool".
    const QString command = PathText::lastPathComponent(path);
    QPointer<ConnectorSetupViewModel> self(this);
    QCoro::Task<std::optional<QString>> probe = readCLIVersionOutput(path, m_services.versionProbeLimit);
    const std::optional<QString> output = co_await std::move(probe);
    if (!self)
        co_return;

    Connector connector;
    connector.command = command;
    connector.path = path;
    // A version is stored only when the output parses. No output, or output that does not parse,
    // leaves version unset.
    if (const auto version = CLIDetector::parseVersion(output.value_or(QString())))
        connector.version
            = QStringLiteral("%1.%2.%3").arg(version->major).arg(version->minor).arg(version->patch);
    connector.detectedAt = TimeFormat::nowIso();
    connector.connectorType = ConnectorType::cli;
    // With no detected adapter, the claude adapter is used.
    connector.adapterType = m_detectedAdapterType.value_or(AdapterType::claude);
    try {
        m_services.storage->connectors().upsert(connector);
    } catch (const std::exception &error) {
        setManualCLIValidationError(tr("保存失敗: %1").arg(Error::describe(error)));
        setIsAddingCLI(false);
        co_return;
    }

    // A row already using this command is replaced. The new row goes right after the last
    // command-line row, or first when there is none. With rows [cli A, cli B, local S], the last
    // cli row is at index 1, so the new row lands at position 2, before S.
    QList<ConnectorRow> rows = m_rows;
    rows.removeIf([&](const ConnectorRow &r) { return r.id == command; });
    qsizetype position = 0;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        if (rows.at(i).kind.kind == ConnectorRowKind::Case::cli) {
            position = i + 1;
            break;
        }
    }
    rows.insert(position,
        {command, CLIDetector::displayName(command), DetectionStatus::found(connector), true,
            ConnectorRowKind::cli()});
    setRows(rows);
    setDidSave(true);
    setSheetMode(SheetMode::list);
    resetManualCLIForm();
    qCInfo(lcConnectorSetupVM, "Manual CLI added: %s at %s", qUtf8Printable(command), qUtf8Printable(path));
    setIsAddingCLI(false);
}

void ConnectorSetupViewModel::cliWizardBack()
{
    // Back from the adapter step returns to the path input. From the path input it leaves the
    // wizard.
    if (m_cliWizardStep == CLIWizardStep::adapterDetected)
        setCLIWizardStep(CLIWizardStep::pathInput);
    else
        backToList();
}
