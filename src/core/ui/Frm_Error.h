#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tvl {

// The error log "error log.txt" and the suppression list "error_settings.dat", both in the
// per-user data folder.
QString ErrorLogPath();
QString ErrorSuppressionListPath();

// "Error <number> <description>" when both are given, otherwise "".
QString ErrorLine(const QString& errDescription, qint32 errNumber);

// The six CR LF lines that one report appends to the error log.
QString ErrorLogEntry(const QDateTime& now, const QString& title, const QString& message,
                      const QString& errDescription, qint32 errNumber);

// One suppression record (seven CR LF lines, starting with "<NEWERROR>").
QString ErrorSuppressionRecord(const QString& title, const QString& errorLine, const QString& message);

// Whether the suppression list's text holds a record that matches this report: the same three
// lengths and the same first three characters of each text (case-sensitive). Damaged records
// (cut short, a length that is not a number) match nothing.
bool ErrorSuppressed(const QString& listText, const QString& title, const QString& errorLine,
                     const QString& message);

// The wall clock of the log's date stamps; tests install a fixed one. nullptr restores the
// system clock.
void setErrorLogTime(std::function<QDateTime()> now);

class Frm_Error;
// Tests answer the error window instead of a user: when a handler is installed, ReportError
// hands it the filled window (not shown) and takes what the handler did (tick the box, press
// OK) as the user's answer. An empty function removes the handler.
void setErrorWindowHandler(std::function<void(Frm_Error&)> handler);

// The error window of one report. Each report gets its own window.
class Frm_Error : public QDialog {
    Q_OBJECT
public:
    explicit Frm_Error(QWidget* parent = nullptr);

    // logProblem: why the report could not be written to the error log, or "" when it was.
    void fill(const QString& title, const QString& errorLine, const QString& message,
              bool allowDontShow, const QString& logProblem);
    bool isClosed() const { return m_closed; }

    QLabel* Lbl_ErrorCaption = nullptr;
    QLabel* Lbl_ErrorDesc = nullptr;
    QLabel* Lbl_ErrorText = nullptr;
    QLabel* Lbl_LogProblem = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    QCheckBox* Chk_NotAgain = nullptr;
    QPushButton* Cmd_Copy = nullptr;
    QPushButton* Cmd_OpenHelp = nullptr;
    QPushButton* Cmd_FaultCourier = nullptr;
    QPushButton* Cmd_Ok = nullptr;
    QTimer* Tmr_SetTop = nullptr;

    // The three texts as one, for the clipboard.
    QString clipboardText() const;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void Cmd_Copy_Click();
    void Cmd_OpenHelp_Click();
    void Cmd_FaultCourier_Click();
    void Cmd_Ok_Click();
    void Form_Unload();

    QString m_title, m_errorLine, m_message;
    bool m_closed = false;
};

// Logs an unexpected error and, unless the same error was suppressed, shows the error window.
// Unless noWait, waits (letting events through) until the window is closed.
void ReportError(const QString& title, const QString& message, const QString& errDescription,
                 qint32 errNumber, bool noWait = false, bool allowDontShow = true,
                 QWidget* owner = nullptr);

} // namespace tvl
