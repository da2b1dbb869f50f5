#include "HelperLink.h"
#include "MentorvoxHelper.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>

// The tutorial starts this program with its commands as one argument; arguments split by
// someone else are joined again with blanks.
int main(int argc, char* argv[])
{
    // No command of the tutorial starts with "--": these are a person asking.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs("Usage: mentorvox-helper COMMANDS\n"
                   "       mentorvox-helper --help | --version\n"
                   "\n"
                   "The tutorial helper of Tarvelon. The tutorial starts it with the mouse and keyboard\n"
                   "commands for a dialog that a lesson opens; it finds the dialog, plays the commands\n"
                   "into it and tells the tutorial through Tarvelon's settings that it has finished.\n"
                   "It is not meant to be started by hand.\n",
                   stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("mentorvox-helper %s\n", TVL_VERSION);
        return 0;
    }
    QCoreApplication app(argc, argv);
    tvl::HelperInstance instance;
    if (!instance.isFirst())
        return 0;
    tvl::EndRunOnTerminate();
    QString reason;
    tvl::HelperEnvironment env;
    env.Pump = [] { tvl::PumpEventsBriefly(); };
    env.Reason = &reason;
    const int code =
        tvl::RunMentorvoxHelper(QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')), env);
    if (!reason.isEmpty())
        std::fprintf(stderr, "mentorvox-helper: %s\n", qPrintable(reason));
    return code;
}
