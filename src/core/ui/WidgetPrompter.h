#pragma once

#include "Prompter.h"

class QWidget;

namespace tvl {

// The production Prompter: real Qt dialogs with the exact captions the program uses.
// File dialogs are Qt's own (not the desktop's), so their captions are stable window titles.
class WidgetPrompter final : public Prompter {
public:
    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption,
                      int defaultButton) override;
    int customBox(const QString& caption, const QString& text, const QList<MsgBoxButton>& buttons,
                  MsgIcon icon, bool* doNotShow, bool noWait) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& defaultText, bool masked) override;
    QStringList openFiles(const QString& caption, const QString& startDir, const QString& filter,
                          bool multiple) override;
    QString saveFile(const QString& caption, const QString& startDir, const QString& filter,
                     const QString& defaultName) override;
    QString selectFolder(const QString& instruction, const QString& startDir, bool offerCreate) override;
    std::optional<quint32> chooseColor(const QString& caption, quint32 initial) override;

    // The window that owns the dialogs (the main window once it exists).
    static void setOwner(QWidget* w);
    static QWidget* owner();
};

} // namespace tvl
