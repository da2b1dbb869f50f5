// Extracting decrypted contents from the main window, against a plain copy of the same files
// made in the same run: one line with both times and their ratio. The window is real
// (offscreen), the folder picker answers with a fresh folder.
//
//   tarvelon-extract-bench [--files N (16000)] [--size BYTES (1024)]

#include "ContentsModel.h"
#include "Frm_Main.h"
#include "Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

using namespace tvl;

namespace {

// Every box answers its first button; the folder picker answers the folder set here.
class BenchPrompter final : public Prompter {
public:
    QString folder;
    MsgAnswer message(const QString&, MsgIcon, MsgButtons, const QString&, int) override
    {
        return MsgAnswer::Ok;
    }
    int customBox(const QString&, const QString&, const QList<MsgBoxButton>&, MsgIcon, bool*, bool) override
    {
        return 0;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    QStringList openFiles(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&, bool) override { return folder; }
    std::optional<quint32> chooseColor(const QString&, quint32) override { return std::nullopt; }
};

bool plainCopy(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    char buf[1 << 16];
    for (qint64 n; (n = in.read(buf, sizeof buf)) > 0;)
        if (out.write(buf, n) != n)
            return false;
    return true;
}

int usage(const char* why)
{
    std::fprintf(stderr, "%s\nusage: tarvelon-extract-bench [--files N] [--size BYTES]\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's per-user folders (options, decrypted files) live in a folder of the run.
    QTemporaryDir home;
    if (!home.isValid())
        return usage("no temporary folder");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("run"))));
    qputenv("TARVELON_QUIET", "1");
    QApplication app(argc, argv);

    int files = 16000;
    qint64 size = 1024;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        if (args[i] == QLatin1String("--files") && ok)
            files = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--size") && ok)
            size = args[++i].toLongLong(&ok);
        else
            return usage("unknown argument");
        if (!ok || files < 1 || size < 0)
            return usage("bad number");
    }

    BenchPrompter prompter;
    setPrompter(&prompter);
    Frm_Main w;
    QDir().mkpath(DecryptedDir);
    const QByteArray bytes(size, 'x');
    QStringList names;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("file%1.dat").arg(i);
        QFile f(DecryptedDir + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size)
            return usage("could not write the decrypted files");
        names << name;
    }
    ContentsModel& list = w.contents(1);
    list.beginBatch();
    for (const QString& name : names) {
        ContentRow row;
        row.Text = name;
        row.Size = size;
        list.append(std::move(row));
    }
    list.endBatch();
    w.LstView_Contents_Click(1);
    w.LstView_Contents[1]->selectAll();

    // The plain copy, as cp makes it: each file read and written into a new file of a folder
    // of its own, nothing else.
    const QString copyDir = home.filePath(QStringLiteral("copy"));
    QDir().mkpath(copyDir);
    QElapsedTimer t;
    t.start();
    for (const QString& name : names)
        if (!plainCopy(DecryptedDir + name, copyDir + QLatin1Char('/') + name))
            return usage("plain copy failed");
    const qint64 copyMs = qMax<qint64>(1, t.elapsed());

    prompter.folder = home.filePath(QStringLiteral("extracted"));
    QDir().mkpath(prompter.folder);
    t.restart();
    w.Cmd_SaveContents_Click();
    const qint64 extractMs = t.elapsed();
    if (QDir(prompter.folder).entryList(QDir::Files).size() != files)
        return usage("the extraction did not write every file");

    std::printf("extract %d files of %lld bytes: %lld ms, plain copy %lld ms, ratio %.2f\n", files,
                static_cast<long long>(size), static_cast<long long>(extractMs),
                static_cast<long long>(copyMs), double(extractMs) / double(copyMs));
    setPrompter(nullptr);
    return 0;
}
