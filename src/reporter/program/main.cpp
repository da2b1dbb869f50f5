#include "DesktopServices.h"
#include "Frm_Reporter.h"
#include "WidgetPrompter.h"

#include <QApplication>

int main(int argc, char* argv[])
{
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
