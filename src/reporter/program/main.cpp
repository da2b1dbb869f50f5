#include "DesktopServices.h"
#include "Frm_Reporter.h"
#include "ProgramInfo.h"
#include "WidgetPrompter.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Answered without a display and without opening the window.
    if (tvl::AnswerHelpOrVersion(
            argc, argv, "fault-courier",
            "Usage: fault-courier\n"
            "       fault-courier --help | --version\n"
            "\n"
            "Fault Courier mails Tarvelon's error log, its options (without the string key) and a\n"
            "report on the system to technical support. Tarvelon starts it from Help > Fault\n"
            "Courier; it takes no files. The mail relay is set in [FaultCourier] of\n"
            "~/.config/Tarvelon/Tarvelon.ini.\n"))
        return 0;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelon"));
    QCoreApplication::setApplicationName(QStringLiteral("Fault Courier"));
    tvl::installDesktopServices();
    static tvl::WidgetPrompter widgetPrompter;
    tvl::setPrompter(&widgetPrompter);

    // The reporter reads no command line.
    tvl::reporter::Frm_Main window;
    tvl::WidgetPrompter::setOwner(&window);
    QObject::connect(&window, &tvl::reporter::Frm_Main::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!window.Form_Load())
        return 0;
    window.show();
    const int code = app.exec();
    tvl::WidgetPrompter::setOwner(nullptr);
    return code;
}
