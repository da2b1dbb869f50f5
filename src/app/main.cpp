#include "AppPaths.h"
#include "DesktopServices.h"
#include "Frm_Main.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "WidgetPrompter.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelon"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelon"));

    tvl::installDesktopServices();
    tvl::installScreenSizeHook();
    static tvl::WidgetPrompter widgetPrompter;
    tvl::setPrompter(&widgetPrompter);

    QString error;
    if (!tvl::AppPaths::ensureUserDirs(&error)) {
        tvl::prompter().message(error, tvl::MsgIcon::Critical);
        return 1;
    }

    // The window reads the options as it builds itself.
    tvl::LoadOptions();
    tvl::Frm_Main window;
    tvl::WidgetPrompter::setOwner(&window);
    window.show();
    return app.exec();
}
