#include "HelperLink.h"
#include "MentorvoxHelper.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

// The tutorial starts this program with its commands as one argument; arguments split by
// someone else are joined again with blanks.
int main(int argc, char* argv[])
{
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
