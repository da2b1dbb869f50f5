#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tvl {

class ToolsHost;

// "Image Converter": a list of JPEG, GIF and BMP pictures, a preview of the selected one, and
// the conversion of the whole list into 24-bit bitmaps in a folder of the user's choice. Each
// converted file leaves the list. One window at a time; it deletes itself when closed.
class Frm_ImgConverter : public QWidget {
    Q_OBJECT
public:
    // Columns of the list.
    enum Column { ColFile = 0, ColSize = 1, ColType = 2, ColConvSize = 3, ColPath = 4 };

    // host is not owned and must outlive the window. The window is a top-level window of its
    // own, kept in front of owner (the main window or the wizard) without being its child, so
    // that it stays usable while its owner is disabled.
    explicit Frm_ImgConverter(ToolsHost* host, QWidget* owner = nullptr);
    ~Frm_ImgConverter() override;

    // Shows the window, creating it when none is open, and brings it to the front.
    static Frm_ImgConverter* Open(ToolsHost* host, QWidget* owner);

    // Handlers, public so that the owner and tests can drive them as a click would.
    void Cmd_Add_Click();
    void Cmd_RemoveSelected_Click();
    void Cmd_Convert_Click();
    void Cmd_ImgRPos_Click();
    void LstView_Contents_ItemClick(QTreeWidgetItem* item);
    // Adds the convertible files among paths (checked, without duplicates) and previews the
    // last row.
    void AddImages(const QStringList& paths);
    void SetStatusHint(const QString& text);

    bool converting() const { return m_converting; }
    // The picture shown by the preview (null when none).
    const QImage& previewPicture() const { return m_picture; }
    QString statusText() const;
    QString statusHint() const;
    // Paths of the rows, top to bottom.
    QStringList rowPaths() const;

    QLabel* Lbl_FilesToBeConverted = nullptr;
    QTreeWidget* LstView_Contents = nullptr;
    QPushButton* Cmd_Add = nullptr;
    QPushButton* Cmd_RemoveSelected = nullptr;
    QPushButton* Cmd_Convert = nullptr;
    QWidget* Pic_Source = nullptr;
    QScrollBar* HScrl_Img = nullptr;
    QScrollBar* VScrl_Img = nullptr;
    QPushButton* Cmd_ImgRPos = nullptr;
    QLabel* Lbl_Status = nullptr;
    QStatusBar* StatBar = nullptr;
    QTimer* Tmr_Stat = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void Form_KeyDown(int key);
    void DrawPreview();
    void ClearPreview();
    void UpdateListButtons();
    void EnableWindowButtons(bool enable);
    void SetConvStatus(const QString& text);
    void Tmr_Stat_Timer();
    void dropFiles(const QStringList& paths);
    QTreeWidgetItem* rowOfPath(const QString& path) const;
    // The source path of a row as the file system spells it (the Path column shows it visibly).
    static QString rowSource(const QTreeWidgetItem* row);
    // Converts one picture into target; the statuses and messages name firstName.
    bool ConvertOne(const QString& source, const QString& target, const QString& firstName);
    // The conflict question's answer for an existing target; may change name and target. False
    // when the row is to be skipped.
    bool ResolveConflict(const QString& folder, QString& name, QString& target);

    ToolsHost* m_host;
    QLabel* m_hintPanel = nullptr;
    QImage m_picture;
    QString m_picturePath;
    QString m_pictureStamp;
    bool m_converting = false;
    bool m_abortRequest = false;
    // Handlers that wait for a box or a dialog; the window must not close under them.
    int m_waiting = 0;
    bool m_closeAsked = false;
};

} // namespace tvl
