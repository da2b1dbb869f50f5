#include "AutoRename.h"
#include "ContentsAndOperations.h"
#include "Frm_BrowseFolder.h"
#include "MainServices.h"
#include "Mdl_Container.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "Shell.h"
#include "TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <vector>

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
    const QString folder = SelectFolder(
        this, QStringLiteral("Please select a Folder to Extract the Selected Contents"), Opts.SaveContents);
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    ContentsModel& list = contents(1);
    // The conflict questions let events through, and a decryption, a load or a new session
    // can empty the list meanwhile: the rows are taken by identity and looked up again.
    for (const quint64 id : selectedRowIds(LstView_Contents[1])) {
        const ContentRow* found = list.find(id);
        if (!found)
            continue;
        SessionModified = true;
        const QString name = found->Text;
        QString target = dir.filePath(name);
        bool skip = false;
        if (occupied(target)) {
            const int choice =
                prompter().customBox(ProductTitle,
                                     QStringLiteral("A file with the same name ") + VisibleText(name) +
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
                        prompter().input(QStringLiteral("Rename of the file ") + VisibleText(name),
                                         QStringLiteral("Please enter a new file name..."), name, false);
                    if (!typed || typed->isEmpty()) {
                        skip = true;
                        break;
                    }
                    // A typed name is a name in the chosen folder, never a path out of it.
                    if (!isUsableContentName(*typed, true))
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
        // A row that went while the question was open has no file left to copy.
        if (skip || !list.find(id))
            continue;
        // A free name takes a plain copy; a file the user chose to overwrite is replaced whole
        // or not at all.
        const bool copied = occupied(target) ? replaceFileCopy(DecryptedDir + name, target)
                                             : copyToNewFile(DecryptedDir + name, target);
        if (!copied) {
            prompter().message(QStringLiteral("There was an error while trying to Extract and Copy\n"
                                              "the Selected Contents to the Folder of your Choice."),
                               MsgIcon::Critical, MsgButtons::Ok, ProductTitle);
            return;
        }
        list.setExtracted(id);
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
    const std::vector<quint64> selected = selectedRowIds(LstView_Contents[1]);
    if (selected.empty())
        return;
    // The question lets events through: the row is looked up again by its identity afterwards.
    const quint64 id = selected.front();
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
    if (const ContentRow* row = contents(1).find(id))
        shell().openDocument(DecryptedDir + row->Text);
}

} // namespace tvl
