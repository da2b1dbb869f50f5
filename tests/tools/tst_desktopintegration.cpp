/*
 * Tests the per-user desktop registration that AssociateFiles writes: the desktop entry, MIME
 * package, icons and mimeapps.list defaults. It also tests the file manager's send-to entry that
 * UpdateSendToShortcut keeps. Each test makes a Roots, which points XDG_DATA_HOME and
 * XDG_CONFIG_HOME at a fresh temporary folder while it lives. Its AssociationPlace records the
 * cache-refresh commands instead of running them. Checks read values back with the INI helpers and
 * compare inodes to prove a file was left alone. Where desktop-file-validate,
 * update-mime-database, xdg-open or gio are present, they are run on the written files; when one
 * is missing, that test is skipped.
 */
#include "DesktopEntry.h"
#include "Frm_Error.h"
#include "Mdl_AssocFile.h"
#include "Mdl_Shortcut.h"
#include "TestEnv.h"
#include "ZipFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tvl;
using test::readFile;

namespace {

// A written file is replaced by a new one (atomic write), so its inode tells whether it was
// touched.
quint64 inode(const QString& path)
{
    // Returns 0 when stat fails, e.g. for a file that was removed.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Fresh XDG roots for one test, set in the environment too (the Send To folder is looked up
// there), and a runner that records instead of running.
struct Roots {
    // Removed with all it holds when the Roots goes out of scope, after the destructor has put the
    // variables back.
    QTemporaryDir dir;
    // Read before the constructor body changes them and written back by the destructor.
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // One entry per run call: the program and its arguments joined by blanks.
    QStringList calls;

    Roots()
    {
        // Set in the process environment, not only in the place, because the send-to lookup reads
        // these variables itself.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
    }
    ~Roots()
    {
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QString data() const { return dir.path() + QStringLiteral("/data"); }
    QString config() const { return dir.path() + QStringLiteral("/config"); }
    // Paths where AssociateFiles and UpdateSendToShortcut are expected to write.
    QString entry() const { return data() + QStringLiteral("/applications/tarvelon.desktop"); }
    QString mimeApps() const { return config() + QStringLiteral("/mimeapps.list"); }
    QString sendTo() const { return data() + QStringLiteral("/Thunar/sendto/Tarvelon.desktop"); }
    // A program that exists, below the test's folder (name may hold any characters).
    QString program(const QString& name) const
    {
        // The name becomes a folder, so blanks, quotes, percent and dollar end up in the program's
        // path. The file is a minimal owner-executable script, so checks that the program exists
        // pass.
        const QString path = dir.path() + QStringLiteral("/programs/") + name + QStringLiteral("/tarvelon");
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    AssociationPlace place(const QString& program)
    {
        AssociationPlace p;
        p.dataHome = data();
        p.configHome = config();
        p.program = program;
        // Icons come from the source tree; missingIconsLeaveTheRestInPlace points this elsewhere.
        p.iconSource = QStringLiteral(TVL_SOURCE_DIR "/data/icons");
        // Records instead of running and reports success, so AssociateFiles carries on as if each
        // cache were rebuilt.
        p.run = [this](const QString& prog, const QStringList& args) {
            calls << prog + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            return true;
        };
        return p;
    }
    // Every file below both roots, sorted, so listings compare regardless of directory order.
    QStringList writtenFiles() const
    {
        QStringList files;
        for (const QString& root : {data(), config()}) {
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        files.sort();
        return files;
    }
};

const QString ProgramA = QStringLiteral("/opt/tarvelon/tarvelon");
// Holds a non-ASCII letter, blanks, double quotes, a percent sign and a dollar, each needing its
// own treatment in the Exec key.
const QString ProgramB = QStringLiteral("/home/Zoë/my \"apps\"/100% $x/tarvelon");

// Empty only when the validator exits with 0 and prints nothing. Otherwise it returns the combined
// output, or a marker when the tool is missing, so a QCOMPARE against empty shows the reason.
QString validatorProblems(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return QStringLiteral("<no desktop-file-validate>");
    QProcess p;
    p.start(tool, {path});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    return p.exitCode() == 0 && out.isEmpty() ? QString() : out;
}

} // namespace

class tst_DesktopIntegration : public QObject {
    Q_OBJECT

private slots:
    // A first run refreshes each cache once: the mime folder's database first, then the
    // applications folder's.
    void firstRunWritesEverythingAndRefreshesOnce()
    {
        Roots r;
        const AssociationResult res = AssociateFiles(r.place(ProgramA));
        QVERIFY(res.written);
        QVERIFY2(res.problems.isEmpty(), qPrintable(res.problems.join('\n')));
        QCOMPARE(r.calls,
                 QStringList({QStringLiteral("update-mime-database ") + r.data() + QStringLiteral("/mime"),
                              QStringLiteral("update-desktop-database ") + r.data() +
                                  QStringLiteral("/applications")}));
        // Every associated type gets our entry as default and an icon at 48 and 256 pixels named
        // after the type with '/' turned into '-', e.g. "a/b" gives a-b.png.
        for (const FileAssociation& a : FileAssociations) {
            QCOMPARE(mimeAppsDefaultIn(r.config(), QString::fromLatin1(a.mimeType)),
                     QStringLiteral("tarvelon.desktop"));
            const QString icon = QString::fromLatin1(a.mimeType).replace('/', '-');
            QVERIFY(QFile::exists(r.data() + "/icons/hicolor/48x48/mimetypes/" + icon + ".png"));
            QVERIFY(QFile::exists(r.data() + "/icons/hicolor/256x256/mimetypes/" + icon + ".png"));
        }
        QVERIFY(QFile::exists(r.data() + "/icons/hicolor/48x48/apps/tarvelon.png"));
        const QByteArray package = readFile(r.data() + "/mime/packages/tarvelon.xml");
        for (const char* glob : {"*.tvls", "*.tvlc", "*.tvlk"})
            QVERIFY(package.contains(glob));
        // A plain path is written unquoted, followed by %F for the file list.
        QCOMPARE(iniRawValue(readFile(r.entry()), "Desktop Entry", "Exec"),
                 QByteArray("/opt/tarvelon/tarvelon %F"));
    }

    // A second run with the same program must change nothing: no refresh, no new file, and every
    // file keeps its inode, which an atomic rewrite would change.
    void secondRunWritesNothing()
    {
        Roots r;
        AssociateFiles(r.place(ProgramA));
        r.calls.clear();
        QHash<QString, quint64> before;
        for (const QString& f : r.writtenFiles())
            before[f] = inode(f);

        const AssociationResult res = AssociateFiles(r.place(ProgramA));
        QVERIFY(!res.written);
        QVERIFY(r.calls.isEmpty());
        QStringList names = before.keys();
        names.sort();
        QCOMPARE(r.writtenFiles(), names);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(inode(it.key()) == it.value(), qPrintable(it.key()));
    }

    // The registration follows the program to its new folder, icons and defaults included; a
    // default the user gave another program is kept only while our entry still points here.
    void movedProgramRewritesAndTakesTheTypesBack()
    {
        Roots r;
        AssociateFiles(r.place(ProgramA));
        QByteArray list = readFile(r.mimeApps());
        // The user points one of our types at another program.
        list = iniWithValue(list, "Default Applications", "application/x-tarvelon-keyfile", "other.desktop;");
        QVERIFY(test::writeFile(r.mimeApps(), list));

        r.calls.clear();
        // Same program: nothing is rewritten and the user's choice stays.
        QVERIFY(!AssociateFiles(r.place(ProgramA)).written);
        QCOMPARE(mimeAppsDefaultIn(r.config(), QStringLiteral("application/x-tarvelon-keyfile")),
                 QStringLiteral("other.desktop"));

        // One icon is removed, so the move must also restore it.
        QFile::remove(r.data() + "/icons/hicolor/48x48/apps/tarvelon.png");
        // The move counts as a change, so both refresh commands run again, two recorded calls.
        QVERIFY(AssociateFiles(r.place(ProgramB)).written);
        QCOMPARE(r.calls.size(), 2);
        // The path is quoted; each double quote and dollar gets a backslash, which the entry's
        // string level doubles, and the percent is written as %%. desktopExecProgram must undo all
        // of this to give ProgramB back.
        QCOMPARE(iniRawValue(readFile(r.entry()), "Desktop Entry", "Exec"),
                 QStringLiteral("\"/home/Zoë/my \\\\\"apps\\\\\"/100%% \\\\$x/tarvelon\" %F").toUtf8());
        QCOMPARE(
            desktopExecProgram(QString::fromUtf8(iniRawValue(readFile(r.entry()), "Desktop Entry", "Exec"))),
            ProgramB);
        QVERIFY(QFile::exists(r.data() + "/icons/hicolor/48x48/apps/tarvelon.png"));
        // After the move every type is taken back for our entry, the one the user gave away
        // included.
        for (const FileAssociation& a : FileAssociations)
            QCOMPARE(mimeAppsDefaultIn(r.config(), QString::fromLatin1(a.mimeType)),
                     QStringLiteral("tarvelon.desktop"));
    }

    // An installation whose desktop files cover the own types is left to them: nothing is written
    // per user and no cache is rebuilt. Anything short of that registers as before.
    void installedProgramWritesNothing_data()
    {
        QTest::addColumn<QString>("file"); // below the share folder; "" leaves the files as written
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to"); // "<remove>" removes the file
        QTest::addColumn<bool>("installed");
        const QString entry = QStringLiteral("applications/tarvelon.desktop");
        const QString package = QStringLiteral("mime/packages/tarvelon.xml");
        // Files exactly as desktopIntegrationFiles makes them count as an installation.
        QTest::newRow("as installed") << QString() << QByteArray() << QByteArray() << true;
        // Dropping one type from the entry is enough to fall back to per-user registration.
        QTest::newRow("entry without one type")
            << entry << QByteArray("application/x-tarvelon-stegoconfig;") << QByteArray() << false;
        QTest::newRow("no entry") << entry << QByteArray() << QByteArray("<remove>") << false;
        // Changing one glob pattern in the package is enough as well.
        QTest::newRow("package without a pattern")
            << package << QByteArray("*.tvlk") << QByteArray("*.tvlx") << false;
        // Removing the closing tag leaves a package that no longer counts.
        QTest::newRow("package cut short") << package << QByteArray("</mime-info>") << QByteArray() << false;
        QTest::newRow("no package") << package << QByteArray() << QByteArray("<remove>") << false;
    }
    void installedProgramWritesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, installed);
        Roots r;
        AssociationPlace p = r.place(ProgramA);
        // The share folder lives under the test folder, so each row can hand isInstalledIn its own
        // variant.
        p.installedShare = r.dir.path() + QStringLiteral("/usr/share");
        // The share is seeded with the very files a per-user run would write; the row's change is
        // applied afterwards.
        for (const DesktopIntegrationFile& f :
             desktopIntegrationFiles(QStringLiteral("tarvelon"), p.iconSource))
            QVERIFY(test::writeFile(p.installedShare + '/' + f.relativePath, f.bytes));
        if (!file.isEmpty()) {
            const QString path = p.installedShare + '/' + file;
            if (to == "<remove>") {
                QVERIFY(QFile::remove(path));
            } else {
                const QByteArray old = readFile(path);
                QVERIFY(old.contains(from));
                QVERIFY(test::writeFile(path, QByteArray(old).replace(from, to)));
            }
        }

        // Installed means no per-user files, no cache refresh and written false; not installed
        // means all three happen.
        QCOMPARE(isInstalledIn(p.installedShare), installed);
        const AssociationResult res = AssociateFiles(p);
        QCOMPARE(res.written, !installed);
        QCOMPARE(r.writtenFiles().isEmpty(), installed);
        QCOMPARE(r.calls.isEmpty(), installed);
    }

    void foreignMimeAppsEntriesSurviveByteForByte()
    {
        Roots r;
        // CRLF line ends, a comment, other sections and other defaults must survive byte for byte.
        // Our three defaults are appended at the end of the Default Applications section, before
        // the blank line and the next section, also with CRLF.
        const QByteArray head =
            "# my associations\r\n[Added Associations]\r\ntext/plain=gedit.desktop;\r\n\r\n"
            "[Default Applications]\r\nimage/png=eog.desktop;\r\n";
        const QByteArray tail = "\r\n[Removed Associations]\r\napplication/pdf=evince.desktop;\r\n";
        QVERIFY(test::writeFile(r.mimeApps(), head + tail));

        AssociateFiles(r.place(ProgramA));
        QCOMPARE(readFile(r.mimeApps()), head +
                                             "application/x-tarvelon-session=tarvelon.desktop;\r\n"
                                             "application/x-tarvelon-stegoconfig=tarvelon.desktop;\r\n"
                                             "application/x-tarvelon-keyfile=tarvelon.desktop;\r\n" +
                                             tail);
    }

    void entriesPassTheValidator_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << ProgramA;
        QTest::newRow("quotes, percent, dollar, non-ASCII") << ProgramB;
        QTest::newRow("backslash and backtick") << QStringLiteral("/srv/a\\b/`c`/tarvelon");
    }
    // Validates the entry for each program path, then the send-to entry once the file manager's
    // folder exists.
    void entriesPassTheValidator()
    {
        QFETCH(QString, program);
        Roots r;
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
        AssociateFiles(r.place(program));
        QCOMPARE(validatorProblems(r.entry()), QString());

        // The send-to entry is only written once the file manager's own folder exists below the
        // data root; see sendToFolderOfThunar.
        QDir().mkpath(r.data() + "/Thunar");
        UpdateSendToShortcut(true, program);
        const QString sendTo = r.data() + "/Thunar/sendto/Tarvelon.desktop";
        QVERIFY(QFile::exists(sendTo));
        QCOMPARE(validatorProblems(sendTo), QString());
    }

    // The real cache program accepts the package and learns the three globs.
    void mimeDatabaseTakesThePackage()
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (tool.isEmpty())
            QSKIP("update-mime-database is not installed (Debian package shared-mime-info)");
        Roots r;
        AssociationPlace p = r.place(ProgramA);
        // Only update-mime-database really runs; the other refresh still reports success, so
        // globs2 in the test's mime folder shows what the real tool learned.
        p.run = [](const QString& program, const QStringList& args) {
            if (program != QLatin1String("update-mime-database"))
                return true;
            return QProcess::execute(program, args) == 0;
        };
        AssociateFiles(p);
        const QByteArray globs = readFile(r.data() + "/mime/globs2");
        for (const char* line :
             {"application/x-tarvelon-session:*.tvls", "application/x-tarvelon-stegoconfig:*.tvlc",
              "application/x-tarvelon-keyfile:*.tvlk"})
            QVERIFY2(globs.contains(line), line);
    }

    // The written entry opens a file of ours through the desktop's own openers. xdg-open's
    // generic mode (no desktop known) splits Exec at blanks and takes quotes as part of the
    // program's name, so a plain path must stay unquoted; a path with a blank needs the quotes,
    // and GIO reads them (xdg-open cannot start such a path at all).
    void openersStartTheRegisteredProgram_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("folder");
        QTest::newRow("xdg-open, plain path") << "xdg-open"
                                              << "bin";
        QTest::newRow("gio open, plain path") << "gio"
                                              << "bin";
        QTest::newRow("gio open, blank and quote in the path") << "gio"
                                                               << "my 'bin'";
    }
    void openersStartTheRegisteredProgram()
    {
        QFETCH(QString, opener);
        QFETCH(QString, folder);
        const QString tool = QStandardPaths::findExecutable(opener);
        if (tool.isEmpty())
            QSKIP(qPrintable(
                opener + QStringLiteral(" is not installed (Debian packages xdg-utils, libglib2.0-bin)")));
        if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
            QSKIP("update-mime-database is not installed (Debian package shared-mime-info)");
        Roots r;
        // The fake program writes its arguments, one per line, into this file; the file appearing
        // proves the opener started it.
        const QString record = r.dir.path() + QStringLiteral("/started with");
        const QString program = r.dir.path() + QLatin1Char('/') + folder + QStringLiteral("/tarvelon");
        QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
        // A shell script that saves "$@" to the record file, whose path is single-quoted inside
        // the script.
        QVERIFY(test::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        AssociationPlace p = r.place(program);
        // Both caches are really rebuilt here, since the openers read them.
        p.run = [](const QString& tool, const QStringList& args) {
            return QProcess::execute(tool, args) == 0;
        };
        QVERIFY(AssociateFiles(p).written);

        const QString document = r.dir.path() + QStringLiteral("/a session.tvls");
        QVERIFY(test::writeFile(document, "TVLS session text\n"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Every hint of a running desktop or session bus is removed so xdg-open falls into its
        // generic mode.
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
              "MATE_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "BROWSER", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), r.data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), r.config());
        // The system share stays listed after ours, so the openers still find the system's own
        // MIME data.
        env.insert(QStringLiteral("XDG_DATA_DIRS"), r.data() + QStringLiteral(":/usr/share"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), r.config());
        env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
        // xdg-open's generic mode opens only with a display named; it asks file(1) for the type,
        // which knows no type of ours: that type goes to the program too.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
        QStringList args = {document};
        // gio takes the subcommand "open". For xdg-open, the type it will look up is first made
        // our default.
        if (opener == QLatin1String("gio")) {
            args.prepend(QStringLiteral("open"));
        } else {
            // xdg-mime reports the type that file(1) gives, which is not ours. split(';').first()
            // drops any parameters, e.g. "text/plain; charset=us-ascii" gives "text/plain", and
            // that type is then mapped to our entry.
            QProcess query;
            query.setProcessEnvironment(env);
            query.start(QStringLiteral("xdg-mime"),
                        {QStringLiteral("query"), QStringLiteral("filetype"), document});
            QVERIFY(query.waitForFinished(30000));
            const QByteArray type = query.readAllStandardOutput().trimmed().split(';').first();
            QVERIFY(!type.isEmpty());
            QVERIFY(test::writeFile(r.mimeApps(), iniWithValue(readFile(r.mimeApps()), "Default Applications",
                                                               type, "tarvelon.desktop;")));
        }
        QProcess open;
        open.setProcessEnvironment(env);
        open.start(tool, args);
        QVERIFY(open.waitForFinished(30000));
        const QString output =
            QString::fromLocal8Bit(open.readAllStandardOutput() + open.readAllStandardError());
        QVERIFY2(open.exitCode() == 0, qPrintable(output));
        // The program may start after the opener returns. The record is polled for up to ten
        // seconds, then its content for five: the document path and a newline, proving the path
        // arrived as one argument despite its blank.
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(record), qPrintable(output), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(record), document.toUtf8() + '\n', 5000);
    }

    // An entry written by an earlier version (every path quoted) starts the same program: it is
    // brought to the new form, and a default the user gave another program stays.
    void quotedEntryOfAnEarlierVersionKeepsTheUsersDefaults()
    {
        Roots r;
        AssociateFiles(r.place(ProgramA));
        QByteArray list = iniWithValue(readFile(r.mimeApps()), "Default Applications",
                                       "application/x-tarvelon-keyfile", "other.desktop;");
        QVERIFY(test::writeFile(r.mimeApps(), list));
        const QByteArray entry = readFile(r.entry());
        // Rewrites Exec to the fully quoted form.
        QVERIFY(test::writeFile(r.entry(), QByteArray(entry).replace("Exec=/opt/tarvelon/tarvelon %F",
                                                                     "Exec=\"/opt/tarvelon/tarvelon\" %F")));

        // The quoted form counts as a change: the entry is rewritten to exactly the bytes of a
        // fresh run, yet the user's default for the key file type stays.
        QVERIFY(AssociateFiles(r.place(ProgramA)).written);
        QCOMPARE(readFile(r.entry()), entry);
        QCOMPARE(mimeAppsDefaultIn(r.config(), QStringLiteral("application/x-tarvelon-keyfile")),
                 QStringLiteral("other.desktop"));
    }

    void missingIconsLeaveTheRestInPlace()
    {
        Roots r;
        AssociationPlace p = r.place(ProgramA);
        // A folder that does not exist: no icons are written and no problem is reported, while the
        // entry and defaults still are.
        p.iconSource = r.dir.path() + "/no icons";
        const AssociationResult res = AssociateFiles(p);
        QVERIFY(res.written);
        QVERIFY(res.problems.isEmpty());
        QVERIFY(!QDir(r.data() + "/icons").exists());
        QVERIFY(QFile::exists(r.entry()));
        QCOMPARE(mimeAppsDefaultIn(r.config(), QStringLiteral("application/x-tarvelon-session")),
                 QStringLiteral("tarvelon.desktop"));
    }

    void unwritableConfigIsReportedNotFatal()
    {
        Roots r;
        // A plain file where the config root should be makes mimeapps.list unwritable; exactly one
        // problem naming it is reported, while written stays true.
        QVERIFY(test::writeFile(r.config(), "a file where the folder should be"));
        const AssociationResult res = AssociateFiles(r.place(ProgramA));
        QVERIFY(res.written); // the data files still went in
        QCOMPARE(res.problems.size(), 1);
        QVERIFY(res.problems.first().contains("mimeapps.list"));
    }

    void sendToFolderOfThunar()
    {
        Roots r;
        // Without the file manager installed and with no folder yet, CSIDL_SENDTO gives no folder
        // and CreateShortcut writes nothing.
        if (QStandardPaths::findExecutable(QStringLiteral("thunar")).isEmpty()) {
            QCOMPARE(GetSpecialFolder(CSIDL_SENDTO), QString());
            CreateShortcut(ProgramA, QStringLiteral("Tarvelon"), CSIDL_SENDTO);
            QCOMPARE(r.writtenFiles(), QStringList());
        }
        // Once the folder exists below the data root, the send-to folder is its sendto subfolder
        // with a trailing slash; any other folder number, e.g. 5, gives an empty string.
        QDir().mkpath(r.data() + "/Thunar");
        QCOMPARE(GetSpecialFolder(CSIDL_SENDTO), r.data() + "/Thunar/sendto/");
        QCOMPARE(GetSpecialFolder(5), QString());
    }

    void sendToEntryCreatedKeptAndRemoved()
    {
        Roots r;
        QDir().mkpath(r.data() + "/Thunar");
        const QString link = r.sendTo();
        const QString a = r.program(QStringLiteral("a"));
        const QString b = r.program(QStringLiteral("my \"b\" 100% $x"));

        // The third argument says the program is not the installed one, so a per-user entry is
        // written, holding the plain path and %F.
        UpdateSendToShortcut(true, a, false);
        QCOMPARE(iniRawValue(readFile(link), "Desktop Entry", "Exec"), (a + QStringLiteral(" %F")).toUtf8());

        // An entry already there is never replaced, also when it points at an old folder.
        const quint64 before = inode(link);
        UpdateSendToShortcut(true, b, false);
        QCOMPARE(inode(link), before);
        QCOMPARE(iniRawValue(readFile(link), "Desktop Entry", "Exec"), (a + QStringLiteral(" %F")).toUtf8());

        // Turning the option off removes our own entry.
        UpdateSendToShortcut(false, a, false);
        QVERIFY(!QFile::exists(link));

        // A file of that name that someone else made stays, whatever the option says.
        const QByteArray foreign =
            "[Desktop Entry]\nType=Application\nName=Tarvelon\nExec=/usr/bin/other %F\n";
        // Foreign because its Exec names a different program.
        QVERIFY(test::writeFile(link, foreign));
        UpdateSendToShortcut(false, a, false);
        UpdateSendToShortcut(true, a, false);
        QCOMPARE(readFile(link), foreign);
    }

    // Our entry is never left pointing at a program that is gone (a build folder removed, a
    // package purged); one that points at a program still there is kept.
    void sendToEntryOfAGoneProgramGoes_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expectedProgram"); // "" = no entry afterwards
        // The entry of the removed program is replaced by one for the current program.
        QTest::newRow("option on, run from a build folder") << true << false << "new";
        // With the option off, the stale entry is removed and nothing takes its place.
        QTest::newRow("option off") << false << false << "";
        // When installed, the stale entry goes and no per-user entry is written.
        QTest::newRow("installed") << true << true << "";
    }
    void sendToEntryOfAGoneProgramGoes()
    {
        QFETCH(bool, add);
        QFETCH(bool, installed);
        QFETCH(QString, expectedProgram);
        Roots r;
        QDir().mkpath(r.data() + "/Thunar");
        const QString gone = r.program(QStringLiteral("old build"));
        const QString current = r.program(QStringLiteral("new"));
        // An entry is written for a program that is then deleted, like a removed build folder.
        UpdateSendToShortcut(true, gone, false);
        QVERIFY(QFile::remove(gone));

        UpdateSendToShortcut(add, current, installed);
        if (expectedProgram.isEmpty()) {
            QVERIFY(!QFile::exists(r.sendTo()));
        } else {
            QCOMPARE(desktopExecProgram(
                         QString::fromUtf8(iniRawValue(readFile(r.sendTo()), "Desktop Entry", "Exec"))),
                     current);
        }
    }

    // Installed, the package's entry serves every user: nothing is written per user, and an
    // own entry for the same program (written by a version that did so) goes as a double.
    // Entries for other programs that still exist, and foreign ones, stay.
    void installedProgramWritesNoSendToEntry()
    {
        Roots r;
        QDir().mkpath(r.data() + "/Thunar");
        // A path under usr/bin beneath the test folder, passed as the installed program.
        const QString installed = r.program(QStringLiteral("usr/bin"));
        const QString other = r.program(QStringLiteral("build"));

        // Installed and no entry yet: nothing is written.
        UpdateSendToShortcut(true, installed, true);
        QCOMPARE(r.writtenFiles(), QStringList());

        // An entry written for the same program as if it were not installed is removed as a double
        // once the program runs installed.
        UpdateSendToShortcut(true, installed, false);
        QVERIFY(QFile::exists(r.sendTo()));
        UpdateSendToShortcut(true, installed, true);
        QVERIFY(!QFile::exists(r.sendTo()));

        // An entry for another program that still exists is kept.
        UpdateSendToShortcut(true, other, false);
        const QByteArray otherEntry = readFile(r.sendTo());
        UpdateSendToShortcut(true, installed, true);
        QCOMPARE(readFile(r.sendTo()), otherEntry);

        const QByteArray foreign =
            "[Desktop Entry]\nType=Application\nName=Tarvelon\nExec=/no/such/program %F\n";
        QVERIFY(test::writeFile(r.sendTo(), foreign));
        UpdateSendToShortcut(true, installed, true);
        QCOMPARE(readFile(r.sendTo()), foreign);
        // Installed into ~/.local, the installation's entry is in the user's folder: it stays,
        // whatever the option says.
        const QByteArray installation =
            sendToEntryText(QStringLiteral("tarvelon"), QStringLiteral("Tarvelon"));
        QVERIFY(test::writeFile(r.sendTo(), installation));
        UpdateSendToShortcut(false, installed, true);
        UpdateSendToShortcut(true, installed, true);
        QCOMPARE(readFile(r.sendTo()), installation);
    }

    void failedSendToWriteIsReported()
    {
        test::TestEnv env;
        Roots r;
        QDir().mkpath(r.data() + "/Thunar");
        // A file where the sendto folder should be makes the write fail.
        QVERIFY(test::writeFile(r.data() + "/Thunar/sendto", "a file where the folder should be"));
        QStringList reports;
        // The error window is handed to this handler, which records its caption; the handler is
        // cleared right after the call.
        setErrorWindowHandler([&reports](Frm_Error& w) { reports << w.Lbl_ErrorCaption->text(); });
        UpdateSendToShortcut(true, ProgramA);
        setErrorWindowHandler({});
        // Exactly one report, with this caption.
        QCOMPARE(reports, QStringList({QStringLiteral("Error at Create Shortcut")}));
    }
};

QTEST_MAIN(tst_DesktopIntegration)
#include "tst_desktopintegration.moc"
