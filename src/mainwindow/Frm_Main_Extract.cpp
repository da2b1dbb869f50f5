#include "AutoRename.h"
#include "MainRoad.h"
#include "MainServices.h"
#include "Mdl_Container.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "Shell.h"
#include "TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>

namespace tvl {

using namespace road;

namespace {

bool occupied(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

} // namespace

void Frm_Main::mnu_ExtractSel_Click()
{
    Cmd_SaveContents_Click();
}

void Frm_Main::Cmd_SaveContents_Click()
{
    const QString folder = prompter().selectFolder(
        QStringLiteral("Please select a Folder to Extract the Selected Contents"), Opts.SaveContents, true);
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    QTreeWidget* list = LstView_Contents[1];
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (!row->isSelected())
            continue;
        SessionModified = true;
        const QString name = row->text(kColName);
        QString target = dir.filePath(name);
        bool skip = false;
        if (occupied(target)) {
            const int choice =
                prompter().customBox(ProductTitle,
                                     QStringLiteral("A file with the same name ") + name +
                                         QStringLiteral(" already exists...\nWhat would you like to do?"),
                                     {{1, QStringLiteral("A&uto Rename")},
                                      {0, QStringLiteral("&Rename")},
                                      {0, QStringLiteral("&Overwrite")},
                                      {2, QStringLiteral("&Skip")}},
                                     MsgIcon::Question, nullptr, false);
            if (choice == 0) {
                target = dir.filePath(
                    AutoRename(name, [&dir](const QString& n) { return occupied(dir.filePath(n)); }));
            } else if (choice == 1) {
                for (;;) {
                    const std::optional<QString> typed =
                        prompter().input(QStringLiteral("Rename of the file ") + name,
                                         QStringLiteral("Please enter a new file name..."), name, false);
                    if (!typed || typed->isEmpty()) {
                        skip = true;
                        break;
                    }
                    // A typed name is a name in the chosen folder, never a path out of it.
                    if (!IsUsableContentName(*typed, true))
                        continue;
                    if (!occupied(dir.filePath(*typed))) {
                        target = dir.filePath(*typed);
                        break;
                    }
                }
            } else if (choice != 2) {
                skip = true;
            }
        }
        if (skip)
            continue;
        if (!replaceFileCopy(DecryptedDir + name, target)) {
            prompter().message(QStringLiteral("There was an error while trying to Extract and Copy\n"
                                              "the Selected Contents to the Folder of your Choice."),
                               MsgIcon::Critical, MsgButtons::Ok, ProductTitle);
            return;
        }
        row->setText(kColExtracted, QStringLiteral("Yes"));
    }
}

void Frm_Main::mnu_ExecuteSel_Click()
{
    LstView_Contents_DblClick(1);
}

void Frm_Main::LstView_Contents_DblClick(int Index)
{
    if (Index != 1)
        return;
    QTreeWidget* list = LstView_Contents[1];
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < list->topLevelItemCount() && !first; ++i)
        if (list->topLevelItem(i)->isSelected())
            first = list->topLevelItem(i);
    if (!first)
        return;
    if (Opts.PromptExecuteContents) {
        const int choice = prompter().customBox(
            ProductTitle,
            QStringLiteral("This will Execute the first selected file, from the Contents in Encrypted "
                           "Image.\nWould you like to Proceed?"),
            {{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&Always")}, {2, QStringLiteral("&No")}},
            MsgIcon::Question, nullptr, false);
        if (choice == 1) {
            Opts.PromptExecuteContents = false;
            mw::saveOptions();
        } else if (choice != 0) {
            return;
        }
    }
    shell().openDocument(DecryptedDir + first->text(kColName));
}

} // namespace tvl
