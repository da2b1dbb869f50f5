#pragma once

#include <QDialog>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace tvl {

// Creates a folder with every missing folder above it. A failure says "Could not Create
// Destination Folder." and leaves the folders made so far in place.
bool CreateFolderPath(const QString& path);

// The folder picker. An empty initialFolder starts it in the current working folder; the
// caller sees that value only when a folder was chosen, so a cancelled picker changes nothing.
// Returns the chosen folder, or "" when the user cancels.
// offerCreate: the picker has a box for typing a path and offers to create it when it does
// not exist.
QString SelectFolder(QWidget* owner, const QString& title, QString& initialFolder, bool offerCreate = true);

// "Browse For Folder": the folder tree, the caller's instruction, the selected path, "Make New
// Folder", OK and Cancel. OK sits under the point 140 pixels from the right and 25 from the
// bottom of the client area, where the tutorial clicks.
class Frm_BrowseFolder : public QDialog {
    Q_OBJECT
public:
    Frm_BrowseFolder(const QString& instruction, const QString& startDir, bool offerCreate,
                     QWidget* parent = nullptr);

    // Shows the dialog and waits; the chosen folder or "".
    static QString browse(QWidget* owner, const QString& instruction, const QString& startDir,
                          bool offerCreate);

    QString selectedFolder() const { return m_selected; }
    // Selects a folder in the tree (and shows it in the status text).
    void selectFolder(const QString& path);

    QLabel* Lbl_Instruction = nullptr;
    QLabel* Lbl_Status = nullptr;
    QTreeView* Tree_Folders = nullptr;
    QLabel* Lbl_Folder = nullptr;
    QLineEdit* Txt_Folder = nullptr;
    QPushButton* Cmd_NewFolder = nullptr;
    QPushButton* Cmd_Ok = nullptr;
    QPushButton* Cmd_Cancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Cmd_Ok_Click();
    void Cmd_NewFolder_Click();
    void selectionChanged();
    void placeControls();

    QFileSystemModel* m_model = nullptr;
    QString m_selected;
    bool m_offerCreate;
};

} // namespace tvl
