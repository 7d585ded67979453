/*
 * Answers the help and version options on standard output before the graphical application exists.
 * The raw arguments are scanned first, and only a match creates a short-lived QCoreApplication,
 * which feeds the parser and is destroyed on return.
 */
#include "app/command_line.h"

#include "core/app_identity.h"
#include "services/deployment_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstring>

namespace velnora {

namespace {

bool asksForInformation(int argc, char *argv[])
{
    // Starts at 1 because argv[0] is the program's name. Only whole arguments match, so "-hv" is
    // left to the normal start.
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"--help", "-h", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    }
    return false;
}

}  // namespace

std::optional<int> handleInformationOptions(int argc, char *argv[])
{
    // An empty result means "carry on starting", which differs from 0, a successful exit code.
    if (!asksForInformation(argc, argv))
        return std::nullopt;

    QCoreApplication app(argc, argv);
    applyAppIdentity();
    QTextStream out(stdout);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velnora: the desktop client of Velnora's students."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    // Options of the toolkit (-platform and the like) are not ours to judge.
    parser.parse(app.arguments());

    // Help wins when both options are given. It is also the fallback: in "-- --version" the scan
    // matches, but the parser takes what follows "--" as positional, so help is printed.
    if (parser.isSet(version) && !parser.isSet(help)) {
        out << "velnora " << appVersion() << Qt::endl;
        return 0;
    }
    out << "velnora " << appVersion() << "\n\n"
        << parser.helpText() << "\n"
        << "Deployment settings: the first " << DeploymentSettings::kFileName
        << " found in these folders, in this order:\n";
    for (const QString &dir : DeploymentSettings::searchDirectories())
        out << "  " << QDir::toNativeSeparators(dir) << "\n";
    out << "Without one the app runs on its embedded store with the mail domain "
        << DeploymentSettings::kDefaultMailDomain << ".\n";
    // Qt::endl flushes in the version branch; the "\n" used here does not.
    out.flush();
    return 0;
}

}  // namespace velnora
