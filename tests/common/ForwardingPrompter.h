/*
 * Gives test prompters a base that hands each of its seven calls unchanged to the prompter given
 * at construction and returns that prompter's answer, so a subclass overrides only the calls it
 * answers or watches itself. The target is held by reference and is not owned, so it must outlive
 * the forwarder.
 */
#pragma once

#include "Prompter.h"

namespace tvl::test {

// Passes every question on to another prompter; a test prompter overrides only the questions it
// routes elsewhere or watches.
class ForwardingPrompter : public Prompter {
public:
    explicit ForwardingPrompter(Prompter& to) : m_to(to) {}

    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption,
                      int defaultButton) override
    {
        return m_to.message(text, icon, buttons, caption, defaultButton);
    }
    int customBox(const QString& caption, const QString& text, const QList<MsgBoxButton>& buttons,
                  MsgIcon icon, bool* doNotShow, bool noWait) override
    {
        return m_to.customBox(caption, text, buttons, icon, doNotShow, noWait);
    }
    std::optional<QString> input(const QString& c, const QString& p, const QString& d, bool m) override
    {
        return m_to.input(c, p, d, m);
    }
    QStringList openFiles(const QString& c, const QString& s, const QString& f, bool m) override
    {
        return m_to.openFiles(c, s, f, m);
    }
    QString saveFile(const QString& c, const QString& s, const QString& f, const QString& d) override
    {
        return m_to.saveFile(c, s, f, d);
    }
    QString selectFolder(const QString& i, const QString& s, bool o) override
    {
        return m_to.selectFolder(i, s, o);
    }
    std::optional<quint32> chooseColor(const QString& c, quint32 i) override
    {
        return m_to.chooseColor(c, i);
    }

private:
    Prompter& m_to;
};

} // namespace tvl::test
