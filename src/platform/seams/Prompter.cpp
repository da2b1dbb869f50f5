/*
 * Supplies the process-wide prompter: the one setPrompter installed, otherwise a fallback that
 * answers without asking anyone and prints each text to standard error unless TARVELON_QUIET is
 * set.
 */
#include "Prompter.h"

#include <cstdio>

namespace tvl {

namespace {

class FallbackPrompter final : public Prompter {
public:
    // Answers with no user present: OK whenever OK is offered, No for a yes/no question, Cancel or
    // Abort otherwise. The final return covers a value outside the enum.
    MsgAnswer message(const QString& text, MsgIcon, MsgButtons buttons, const QString&, int) override
    {
        report(text);
        switch (buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel:
            return MsgAnswer::Ok;
        case MsgButtons::YesNo:
            return MsgAnswer::No;
        case MsgButtons::YesNoCancel:
        case MsgButtons::RetryCancel:
            return MsgAnswer::Cancel;
        case MsgButtons::AbortRetryIgnore:
            return MsgAnswer::Abort;
        }
        return MsgAnswer::Cancel;
    }
    int customBox(const QString&, const QString& text, const QList<MsgBoxButton>& buttons, MsgIcon,
                  bool*, bool) override
    {
        report(text);
        // Picks the first button with role 2 (cancel). With none it answers index 0, which an
        // empty list also gets.
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i].Role == 2)
                return i;
        return 0;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    QStringList openFiles(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&, bool) override { return {}; }
    std::optional<quint32> chooseColor(const QString&, quint32) override { return std::nullopt; }

private:
    static void report(const QString& text)
    {
        // An unset or empty TARVELON_QUIET lets the text through; any non-empty value silences it.
        if (qEnvironmentVariableIsEmpty("TARVELON_QUIET"))
            std::fprintf(stderr, "Tarvelon: %s\n", qPrintable(text));
    }
};

FallbackPrompter g_fallback;
Prompter* g_current = nullptr;

} // namespace

Prompter& prompter() { return g_current ? *g_current : g_fallback; }
void setPrompter(Prompter* p) { g_current = p; }
QString programTitle() { return QStringLiteral("Tarvelon"); }

} // namespace tvl
