#include "HelperLink.h"
#include "MentorvoxHelper.h"
#include "ProgramInfo.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

constexpr char kUsage[] =
    "Usage: mentorvox-helper COMMANDS\n"
    "       mentorvox-helper --help | --version\n"
    "\n"
    "The tutorial helper of Tarvelon. The tutorial starts it with the mouse and keyboard\n"
    "commands for a dialog that a lesson opens; it finds the dialog, plays the commands\n"
    "into it and tells the tutorial through Tarvelon's settings that it has finished,\n"
    "or that it gave up (a dialog that did not open in time, or an earlier helper\n"
    "that did not end: exit status 1).\n"
    "It is not meant to be started by hand: started other than by the tutorial, it plays\n"
    "nothing, changes no setting and ends with exit status 2.\n";

} // namespace

// The tutorial starts this program with its commands as one argument; arguments split by
// someone else are joined again with blanks.
int main(int argc, char* argv[])
{
    // No command of the tutorial starts with "--": these are a person asking.
    if (tvl::AnswerHelpOrVersion(argc, argv, "mentorvox-helper", kUsage))
        return 0;
    // Only a run the lesson started may write the link values: one started by hand would
    // leave the lesson's settings changed for nothing.
    if (!tvl::HelperStartedByLesson() || argc < 2) {
        if (argc >= 2 && argv[1][0] == '-')
            std::fprintf(stderr, "mentorvox-helper: unknown option '%s'\n\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    tvl::EndRunOnTerminate();
    QString reason;
    tvl::HelperEnvironment env;
    // Every wait of the run lets events through here: the lesson sees it at work.
    tvl::HelperProgress progress;
    env.Pump = [&progress] {
        tvl::PumpEventsBriefly();
        progress.Show();
    };
    env.FindTimeoutMs = tvl::HelperFindTimeFromEnvironment(env.FindTimeoutMs);
    progress.Show();
    // The helper before this one may still be ending (giving back the key codes it borrowed):
    // its turn is waited for as long as a dialog is, and the lesson is told when it never ends.
    tvl::HelperInstance instance;
    if (!instance.waitFirst(env.FindTimeoutMs, env.Pump)) {
        if (tvl::HelperEndRequested())
            return 0;
        tvl::ReportNotAlone();
        std::fprintf(stderr,
                     "mentorvox-helper: an earlier helper still runs after %d ms: nothing was played\n",
                     env.FindTimeoutMs);
        return 1;
    }
    env.Reason = &reason;
    const int code =
        tvl::RunMentorvoxHelper(QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')), env);
    if (!reason.isEmpty())
        std::fprintf(stderr, "mentorvox-helper: %s\n", qPrintable(reason));
    return code;
}
