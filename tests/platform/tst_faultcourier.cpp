/*
 * Checks that StartFaultCourier hands a path to the shell's startProgram only when the path is an
 * executable file, and that the error window's Fault Courier button starts the reporter without
 * closing the window. StartRecorder installs itself as the shell for its lifetime and records each
 * start instead of launching anything, so every test reads what would have been started from its
 * lists.
 */
#include "FaultCourier.h"
#include "Frm_Error.h"
#include "Shell.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

namespace {

class StartRecorder final : public Shell {
public:
    // Registering in the constructor and clearing in the destructor keeps the shell pointer from
    // outliving the recorder.
    StartRecorder() { setShell(this); }
    ~StartRecorder() override { setShell(nullptr); }
    bool openDocument(const QString&) override { return false; }
    bool openUrl(const QString&) override { return false; }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        started << program;
        args << arguments;
        return true;
    }
    QStringList started;
    QList<QStringList> args;
};

} // namespace

class TestFaultCourier : public QObject {
    Q_OBJECT
private slots:
    void startsOnlyAnExecutableReporter()
    {
        StartRecorder shell;
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("fault-courier"));
        // The file does not exist yet, so nothing may start.
        QVERIFY(!StartFaultCourier(program));
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QVERIFY(!StartFaultCourier(program));
        // A folder passes a plain executable-permission check, yet is still refused.
        QVERIFY(!StartFaultCourier(dir.path()));
        QVERIFY(shell.started.isEmpty());
        QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        QVERIFY(StartFaultCourier(program));
        QCOMPARE(shell.started, QStringList{program});
        // The reporter is started with no arguments.
        QCOMPARE(shell.args.first(), QStringList{});
        QVERIFY(FaultCourierPath().endsWith(QStringLiteral("/fault-courier")));
    }

    // The error window's button starts the reporter beside the program and stays open.
    void errorWindowButton()
    {
        StartRecorder shell;
        Frm_Error w;
        w.show();
        QVERIFY(w.Cmd_FaultCourier);
        QCOMPARE(w.Cmd_FaultCourier->text(), QStringLiteral("&Fault Courier"));
        w.Cmd_FaultCourier->click();
        // The reporter may or may not sit beside the test build, so the expected start follows
        // what is actually on disk.
        const bool there = QFileInfo(FaultCourierPath()).isExecutable();
        QCOMPARE(shell.started, there ? QStringList{FaultCourierPath()} : QStringList{});
        QVERIFY(w.isVisible());
        w.close();
    }
};

QTEST_MAIN(TestFaultCourier)
#include "tst_faultcourier.moc"
