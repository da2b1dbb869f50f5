/*
 * Exercises AgentControl and its AgentCharacter: the request queue and its completion signal, Stop
 * and StopAll, the Move, Show, Hide and Command events, the speech balloon, unloading, speech tag
 * parsing, the refusal of damaged character archives and the timing of real synthesised speech.
 * Before each test, init writes a fixture character whose last animation is set to loop, loads it
 * as "Test" and keeps a pointer to it; cleanup destroys the control. Completions records
 * RequestComplete in the order it is emitted, and waitIdle waits until the character has no
 * pending requests, so tests can queue many requests and then compare ids and statuses with the
 * order of the calls.
 */
#include "AgentCharacterFile.h"
#include "AgentControl.h"
#include "AgentSpeech.h"
#include "CharacterFixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;
using test::CharacterSpec;

namespace {

// Every request of the control, in the order RequestComplete reported them.
struct Completions {
    // Appends the id and status of each completed request in emission order; the connection's
    // context object is the control.
    explicit Completions(AgentControl& c)
    {
        QObject::connect(&c, &AgentControl::RequestComplete, &c, [this](AgentRequest* r) {
            ids << r->id;
            statuses << r->status;
        });
    }
    QList<int> ids;
    QList<AgentRequest::Status> statuses;
};

// The temporary folder lives as long as the test object, and init writes the character into it
// again before every test.
class AgentControlTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Owned through unique_ptr so that cleanup can destroy the control between tests; m_char is
    // only a pointer obtained from Item and is cleared alongside it.
    std::unique_ptr<AgentControl> m_control;
    AgentCharacter* m_char = nullptr;

    // Keeps processing events until the character reports no pending requests, and returns false
    // if that does not happen within ms milliseconds.
    bool waitIdle(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return m_char->pendingRequests() == 0; }, ms);
    }

private slots:
    void init()
    {
        // The fixture spec gets an extra animation named "Looping", and the code below marks the
        // manifest's last animation entry as looping; the test that plays "Looping" expects it to
        // run on until it is stopped.
        CharacterSpec spec = test::makeCharacterSpec(20, {QStringLiteral("Looping")});
        QJsonArray anims = spec.manifest[QStringLiteral("animations")].toArray();
        QJsonObject last = anims.last().toObject();
        last[QStringLiteral("loop")] = true;
        // toArray and toObject return copies, so the edited object has to be written back into the
        // array, and the array back into the manifest.
        anims[anims.size() - 1] = last;
        spec.manifest[QStringLiteral("animations")] = anims;
        QVERIFY(test::writeCharacter(m_dir.path(), QStringLiteral("Test.tva"), spec));
        m_control = std::make_unique<AgentControl>(m_dir.path(), nullptr);
        QString error;
        QVERIFY2(m_control->Load(QStringLiteral("Test"), QStringLiteral("Test.tva"), &error),
                 qPrintable(error));
        m_char = m_control->Item(QStringLiteral("Test"));
        QVERIFY(m_char);
    }
    void cleanup()
    {
        m_control.reset();
        m_char = nullptr;
    }

    void everyRequestCompletesOnce()
    {
        Completions done(*m_control);
        QList<int> ids;
        // Ten requests of every kind, including an animation that does not exist, a second Show
        // and a second Hide; their ids are kept in call order, which must also be the order in
        // which they complete.
        ids << m_char->Show()->id << m_char->Play(QStringLiteral("Pleased"))->id << m_char->MoveTo(40, 50)->id
            << m_char->GestureAt(0, 0)->id << m_char->Speak(QStringLiteral("Hi there"))->id
            << m_char->Think(QStringLiteral("Hm"))->id << m_char->Play(QStringLiteral("NoSuchMove"))->id
            << m_char->Show()->id << m_char->Hide()->id << m_char->Hide()->id;
        QVERIFY(waitIdle(20000));
        QCOMPARE(done.ids, ids);
        QCOMPARE(done.statuses.count(AgentRequest::Status::Failed), 1);
        // Index 6 is the Play of "NoSuchMove", the only request expected to fail; a repeated Show
        // or Hide still completes normally.
        QCOMPARE(done.statuses[6], AgentRequest::Status::Failed);
        QVERIFY(!m_char->Visible());
        // Nothing more arrives later.
        QTest::qWait(100);
        QCOMPARE(done.ids.size(), ids.size());
    }

    void stopAllCompletesEveryPendingRequest()
    {
        Completions done(*m_control);
        QList<int> ids;
        ids << m_char->Show()->id << m_char->Speak(QStringLiteral("A long sentence to be cut short."))->id
            << m_char->Play(QStringLiteral("Wave"))->id << m_char->MoveTo(300, 300)->id;
        // Waiting for exactly one completion, the Show, means the speech request is running when
        // StopAll is called.
        QVERIFY(QTest::qWaitFor([&] { return done.ids.size() == 1; })); // the speech runs now
        // A handler that queues again while the queue is being emptied.
        int requeued = -1;
        // Queues a new Play from inside the completion of the third request, while StopAll is
        // still emptying the queue; the new request must survive StopAll and run afterwards.
        auto c = connect(m_control.get(), &AgentControl::RequestComplete, this, [&](AgentRequest* r) {
            if (r->id == ids[2])
                requeued = m_char->Play(QStringLiteral("Greet"))->id;
        });
        // StopAll works synchronously: by the time it returns, all four requests have completed in
        // order, the running speech and the two queued after it with the status Interrupted, and
        // the balloon is gone.
        m_char->StopAll();
        disconnect(c);
        QCOMPARE(done.ids, ids.mid(0, 4));
        for (int i = 1; i < 4; ++i)
            QCOMPARE(done.statuses[i], AgentRequest::Status::Interrupted);
        QVERIFY(!m_char->balloonShown());
        QVERIFY(waitIdle());
        // The request queued during StopAll is the fifth and last to complete, after the sweep.
        QCOMPARE(done.ids.last(), requeued);
        QCOMPARE(done.ids.size(), 5);
    }

    void stopEndsOnlyTheRunningRequest()
    {
        Completions done(*m_control);
        m_char->Show(true);
        const int loop = m_char->Play(QStringLiteral("Looping"))->id;
        QVERIFY(QTest::qWaitFor([&] { return m_char->currentAnimation() == QLatin1String("Looping"); }));
        // A looping animation with nothing behind it goes on.
        QTest::qWait(100);
        // Only the Show has completed; the looping animation is still running and stays pending.
        QCOMPARE(done.ids.size(), 1);
        // Stop completes the running loop at once, with the status Interrupted.
        m_char->Stop();
        QCOMPARE(done.ids.last(), loop);
        QCOMPARE(done.statuses.last(), AgentRequest::Status::Interrupted);

        // Stop takes the queued animations along, not what is still to be said.
        const int speech = m_char->Speak(QStringLiteral("Two words"))->id;
        const int wave = m_char->Play(QStringLiteral("Wave"))->id;
        const int thought = m_char->Think(QStringLiteral("Stays"))->id;
        // Waiting for the balloon means the speech is the running request when Stop is called;
        // Stop completes it together with the queued Wave, but leaves the queued Think, which then
        // completes normally.
        QVERIFY(QTest::qWaitFor([this] { return m_char->balloonShown(); }));
        const int before = int(done.ids.size());
        m_char->Stop();
        QCOMPARE(done.ids.mid(before), (QList<int>{speech, wave}));
        QVERIFY(waitIdle());
        QCOMPARE(done.ids.last(), thought);
        QCOMPARE(done.statuses.last(), AgentRequest::Status::Complete);

        // Behind a loop, a request ends the loop at the end of its pass and then runs.
        m_char->Play(QStringLiteral("Looping"));
        // The Wave queued behind the new loop must still complete, so a loop that has a request
        // queued after it ends after its current pass instead of blocking the queue.
        const int after = m_char->Play(QStringLiteral("Wave"))->id;
        QVERIFY(waitIdle());
        QCOMPARE(done.ids.last(), after);
        QCOMPARE(done.statuses.last(), AgentRequest::Status::Complete);
    }

    void moveOnlyWhenThePositionChanges()
    {
        // In each Move signal the test reads argument 1 as x, argument 2 as y and argument 3 as
        // the cause.
        QSignalSpy moves(m_control.get(), &AgentControl::Move);
        m_char->MoveTo(100, 120, 0);
        QVERIFY(waitIdle());
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0][1].toInt(), 100);
        QCOMPARE(moves[0][2].toInt(), 120);
        QCOMPARE(moves[0][3].toInt(), agentcause::ProgramMoved);
        // Moving again to the same place, with the third argument 0 or left out, raises no further
        // Move.
        m_char->MoveTo(100, 120, 0);
        m_char->MoveTo(100, 120);
        QVERIFY(waitIdle());
        QCOMPARE(moves.size(), 1);
        m_char->MoveTo(140, 120, 60);
        QVERIFY(waitIdle());
        QCOMPARE(moves.size(), 2);
        QCOMPARE(m_char->Left(), 140);
        // A move away and back between two events is no change either.
        m_char->setLeft(10);
        m_char->MoveTo(140, 120, 0);
        QVERIFY(waitIdle());
        QCOMPARE(moves.size(), 2);
    }

    void showAndHideEvents()
    {
        QSignalSpy shows(m_control.get(), &AgentControl::Show);
        QSignalSpy hides(m_control.get(), &AgentControl::Hide);
        m_char->Show();
        // A second Show while the character is already shown raises no second Show event, but it
        // is still completed as a request.
        m_char->Show();
        QVERIFY(waitIdle());
        QCOMPARE(shows.size(), 1);
        QVERIFY(m_char->Visible());
        QVERIFY(m_char->window()->isVisible());
        m_char->Hide();
        QVERIFY(waitIdle());
        QCOMPARE(hides.size(), 1);
        QVERIFY(!m_char->Visible());
        QVERIFY(!m_char->window()->isVisible());
        // The window never takes the keyboard focus.
        QVERIFY(m_char->window()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QCOMPARE(m_char->window()->focusPolicy(), Qt::NoFocus);
    }

    void speechShowsItsWordsInTheBalloon()
    {
        m_char->Show(true);
        // The leading volume and speed tags are removed before display; the balloon grows word by
        // word, so "One two" can be seen while the speech runs and the full text once it has
        // completed.
        m_char->Speak(QStringLiteral("\\Vol=65530\\\\Spd=200\\One two three"));
        QVERIFY(QTest::qWaitFor([this] { return m_char->balloonShown(); }));
        QVERIFY(QTest::qWaitFor([this] { return m_char->balloonText() == QLatin1String("One two"); }));
        QVERIFY(waitIdle());
        QCOMPARE(m_char->balloonText(), QStringLiteral("One two three"));
        // The balloon lingers a moment, then goes.
        QVERIFY(m_char->balloonShown());
        // After the request completes the balloon stays for a while and then hides on its own
        // within 3 s.
        QVERIFY(QTest::qWaitFor([this] { return !m_char->balloonShown(); }, 3000));
        m_char->Think(QStringLiteral("A thought"));
        QVERIFY(QTest::qWaitFor([this] { return m_char->thoughtShown(); }));
    }

    void popupMenuRaisesCommands()
    {
        QSignalSpy commands(m_control.get(), &AgentControl::Command);
        m_char->Commands.Add(QStringLiteral("one"), QStringLiteral("&One"));
        m_char->Commands.Add(QStringLiteral("two"), QStringLiteral("&Two"));
        m_char->openPopupMenu(QPoint(10, 10));
        // With AutoPopupMenu off, opening the menu leaves it without any actions.
        QVERIFY(m_char->popupMenu()->actions().isEmpty()); // AutoPopupMenu is off
        m_char->AutoPopupMenu = true;
        m_char->openPopupMenu(QPoint(10, 10));
        const QList<QAction*> actions = m_char->popupMenu()->actions();
        QCOMPARE(actions.size(), 4); // two commands, a separator, Hide
        QCOMPARE(actions[0]->text(), QStringLiteral("&One"));
        // Triggering the second action raises Command with the character's name and the command's
        // name, "two", not its caption.
        actions[1]->trigger();
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands[0][0].toString(), QStringLiteral("Test"));
        QCOMPARE(commands[0][1].toString(), QStringLiteral("two"));
        m_char->popupMenu()->hide();
    }

    void unloadEndsWhatWasQueued()
    {
        Completions done(*m_control);
        m_char->Show();
        m_char->Speak(QStringLiteral("Words"));
        // Unload completes both queued requests before it returns and removes the character, so
        // Item then returns null.
        m_control->Unload(QStringLiteral("Test"));
        QCOMPARE(done.ids.size(), 2);
        QVERIFY(!m_control->Item(QStringLiteral("Test")));
        QString error;
        // A file name that leads out of the character folder is refused with an error message.
        QVERIFY(!m_control->Load(QStringLiteral("X"), QStringLiteral("../Test.tva"), &error));
        QVERIFY(!error.isEmpty());
    }

    void speechTags_data()
    {
        QTest::addColumn<QString>("tagged");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("speed");
        // Only a leading Vol or Spd tag closed by a backslash is taken out of the text; a missing
        // value is -1, a volume above 65535 is capped at 65535, and a tag in the middle of the
        // text or one left unclosed stays in the text.
        QTest::newRow("none") << "Hello"
                              << "Hello" << -1 << -1;
        QTest::newRow("both") << "\\Vol=6553\\\\Spd=110\\Hello"
                              << "Hello" << 6553 << 110;
        QTest::newRow("speed only") << "\\Spd=200\\Hi"
                                    << "Hi" << -1 << 200;
        QTest::newRow("volume capped") << "\\Vol=99999\\Hi"
                                       << "Hi" << 65535 << -1;
        QTest::newRow("tag inside stays") << "Hi \\Vol=1\\"
                                          << "Hi \\Vol=1\\" << -1 << -1;
        QTest::newRow("unclosed tag is text") << "\\Vol=5Hi"
                                              << "\\Vol=5Hi" << -1 << -1;
    }
    void speechTags()
    {
        QFETCH(QString, tagged);
        const SpeechRequestText r = parseSpeechTags(tagged);
        QTEST(r.text, "text");
        QTEST(r.volume, "volume");
        QTEST(r.speed, "speed");
    }

    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        auto spec = [] { return test::makeCharacterSpec(); };
        auto zipped = [](const CharacterSpec& s) { return test::zipCharacter(s); };
        // Builds an archive whose first animation has this one frame as its only frame, for the
        // rows that check a single frame's fields.
        auto withFrame = [&](const QJsonObject& frame) {
            CharacterSpec s = spec();
            QJsonArray a = s.manifest[QStringLiteral("animations")].toArray();
            QJsonObject first = a[0].toObject();
            first[QStringLiteral("frames")] = QJsonArray{frame};
            a[0] = first;
            s.manifest[QStringLiteral("animations")] = a;
            return zipped(s);
        };
        // The bytes start with a zip signature followed by junk, so the archive itself cannot be
        // read.
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 garbage garbage") << "not a character archive";
        const QByteArray good = zipped(spec());
        QTest::newRow("truncated") << good.left(good.size() / 2) << "not a character archive";
        CharacterSpec noManifest = spec();
        noManifest.manifest = {};
        // With an empty manifest object the archive is expected to contain no manifest.json, while
        // the "bad json" row puts its own broken text under that name.
        QTest::newRow("no manifest") << zipped(noManifest) << "lacks the file \"manifest.json\"";
        CharacterSpec badJson = spec();
        badJson.manifest = {};
        badJson.files.insert(QStringLiteral("manifest.json"), "{ not json");
        QTest::newRow("bad json") << zipped(badJson) << "manifest is not valid";
        CharacterSpec format = spec();
        format.manifest[QStringLiteral("version")] = 7;
        QTest::newRow("other version") << zipped(format) << "unknown format";
        CharacterSpec huge = spec();
        huge.manifest[QStringLiteral("width")] = 100000;
        QTest::newRow("absurd size") << zipped(huge) << "out of range";
        QTest::newRow("missing frame file")
            << withFrame({{QStringLiteral("image"), QStringLiteral("gone.png")}, {QStringLiteral("ms"), 50}})
            << "lacks the file \"gone.png\"";
        QTest::newRow("zero duration")
            << withFrame({{QStringLiteral("image"), QStringLiteral("f.png")}, {QStringLiteral("ms"), 0}})
            << "invalid duration";
        QTest::newRow("path outside")
            << withFrame({{QStringLiteral("image"), QStringLiteral("../f.png")}, {QStringLiteral("ms"), 50}})
            << "no valid picture";
        CharacterSpec wrongSize = spec();
        wrongSize.files[QStringLiteral("f.png")] = test::pngOfSize(17, 16);
        QTest::newRow("frame of another size") << zipped(wrongSize) << "is not 16 x 16 pixels";
        CharacterSpec notPng = spec();
        notPng.files[QStringLiteral("f.png")] = QByteArray(300, 'x');
        // 300 bytes that are not a picture give the same size error as a 17 x 16 picture, so a
        // frame that cannot be decoded is reported as being of the wrong size.
        QTest::newRow("frame not a picture") << zipped(notPng) << "is not 16 x 16 pixels";
        CharacterSpec many = spec();
        QJsonArray frames;
        for (int i = 0; i < 600; ++i)
            frames.append(
                QJsonObject{{QStringLiteral("image"), QStringLiteral("f.png")}, {QStringLiteral("ms"), 20}});
        QJsonArray anims = many.manifest[QStringLiteral("animations")].toArray();
        QJsonObject a0 = anims[0].toObject();
        a0[QStringLiteral("frames")] = frames;
        anims[0] = a0;
        many.manifest[QStringLiteral("animations")] = anims;
        QTest::newRow("absurd frame count") << zipped(many) << "too many";
        CharacterSpec missing = spec();
        QJsonArray without;
        for (const QJsonValue& v : missing.manifest[QStringLiteral("animations")].toArray())
            if (v.toObject()[QStringLiteral("name")].toString() != QLatin1String("GestureUp"))
                without.append(v);
        missing.manifest[QStringLiteral("animations")] = without;
        QTest::newRow("missing animation") << zipped(missing) << "lacks the animation(s): GestureUp.";
        CharacterSpec twice = spec();
        QJsonArray dup = twice.manifest[QStringLiteral("animations")].toArray();
        QJsonObject again = dup[0].toObject();
        // The copy differs from the original only in the letter case of its name, and the archive
        // is still expected to be refused for having a name twice.
        again[QStringLiteral("name")] = again[QStringLiteral("name")].toString().toUpper();
        dup.append(again);
        twice.manifest[QStringLiteral("animations")] = dup;
        QTest::newRow("name twice") << zipped(twice) << "twice";

        // Each within the limits of one picture or sound, together past what a character may
        // take unpacked: 129 distinct pictures of 512 x 512 pixels (a few hundred bytes each in
        // the file, 1 MiB each decoded), or 64 sounds of 2 MiB beside the pictures.
        auto setIdleFrames = [](CharacterSpec& s, const QJsonArray& frames) {
            QJsonArray a = s.manifest[QStringLiteral("animations")].toArray();
            QJsonObject idle = a.last().toObject(); // "Idle1_1"
            idle[QStringLiteral("frames")] = frames;
            a[a.size() - 1] = idle;
            s.manifest[QStringLiteral("animations")] = a;
        };
        CharacterSpec manyPictures = spec();
        // The frame size becomes 512 x 512, and f.png below is replaced to match, so that every
        // other animation's frames keep the required size.
        manyPictures.manifest[QStringLiteral("width")] = 512;
        manyPictures.manifest[QStringLiteral("height")] = 512;
        QJsonArray pictureFrames;
        for (int i = 0; i < 129; ++i) {
            QImage pic(512, 512, QImage::Format_ARGB32);
            pic.fill(Qt::transparent);
            // A single pixel set at (i, 0) makes every one of the 129 pictures different; at 4
            // bytes a pixel each one decodes to 1 MiB, so 129 of them come to 129 MiB, one more
            // than the limit.
            pic.setPixel(i, 0, qRgba(i, 0, 0, 255));
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            pic.save(&buf, "PNG");
            const QString name = QStringLiteral("p%1.png").arg(i);
            manyPictures.files.insert(name, png);
            pictureFrames.append(QJsonObject{{QStringLiteral("image"), name}, {QStringLiteral("ms"), 20}});
        }
        manyPictures.files.insert(QStringLiteral("f.png"), test::pngOfSize(512, 512));
        setIdleFrames(manyPictures, pictureFrames);
        QTest::newRow("pictures too large unpacked") << zipped(manyPictures) << "too large: at most 128 MiB";

        CharacterSpec manySounds = spec();
        // A 12-byte header padded with zeros to exactly 2 MiB; 64 such sounds make 128 MiB, which
        // together with the pictures is over the limit, although each sound is within the limit on
        // its own.
        QByteArray wav = QByteArray("RIFF\0\0\0\0WAVE", 12) + QByteArray(2 * 1024 * 1024 - 12, '\0');
        QJsonArray soundFrames;
        for (int i = 0; i < 64; ++i) {
            const QString name = QStringLiteral("s%1.wav").arg(i);
            manySounds.files.insert(name, wav);
            soundFrames.append(QJsonObject{{QStringLiteral("image"), QStringLiteral("f.png")},
                                           {QStringLiteral("ms"), 20},
                                           {QStringLiteral("sound"), name}});
        }
        setIdleFrames(manySounds, soundFrames);
        QTest::newRow("sounds too large unpacked") << zipped(manySounds) << "too large: at most 128 MiB";
    }
    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        CharacterData data;
        QString error;
        // A refused archive must leave no images behind in data.
        QVERIFY(!readCharacterBytes(bytes, data, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(data.images.isEmpty());
    }

    void shippedCharacterHasEveryAnimation()
    {
        CharacterData data;
        QString error;
        // Reads the character shipped in the data folder named by the environment variable and
        // requires every name from requiredAnimationNames and at least one sound.
        const QString path =
            qEnvironmentVariable("TARVELON_DATA_DIR") + QStringLiteral("/characters/Finch.tva");
        QVERIFY2(readCharacterFile(path, data, &error), qPrintable(error));
        for (const QString& n : requiredAnimationNames())
            QVERIFY2(data.find(n) >= 0, qPrintable(n));
        QVERIFY(data.sounds.size() >= 1);
    }

    // No sound card in the test machine: the sentence still completes, after about as long as
    // its sound lasts.
    void desktopSpeechCompletesInTheSynthesisedTime()
    {
        std::unique_ptr<SpeechEngine> voice = makeDesktopSpeech();
        if (!voice)
            QSKIP("espeak-ng data not installed");
        // The probe synthesises the same sentence first to learn how long its sound lasts; it has
        // to run before the engine is moved into the control.
        const SpeechClip probe = voice->synthesize(QStringLiteral("Welcome to Tarvelon."), -1, -1);
        QVERIFY(probe.durationMs > 300);
        QVERIFY(probe.words.size() >= 2);
        QCOMPARE(probe.sampleRate > 0, true);

        AgentControl control(m_dir.path(), std::move(voice));
        // Loads the character that init wrote, under a second name "T", into a control that owns
        // the real speech engine.
        QVERIFY(control.Load(QStringLiteral("T"), QStringLiteral("Test.tva")));
        AgentCharacter* c = control.Item(QStringLiteral("T"));
        QElapsedTimer t;
        bool done = false;
        connect(&control, &AgentControl::RequestComplete, this, [&] { done = true; });
        t.start();
        c->Speak(QStringLiteral("Welcome to Tarvelon."));
        QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
        const qint64 took = t.elapsed();
        qInfo("speech of %d ms of sound completed after %lld ms", probe.durationMs, took);
        // The completion may come at most 50 ms before the sound would end and at most 1500 ms
        // after it.
        QVERIFY2(took >= probe.durationMs - 50 && took <= probe.durationMs + 1500,
                 qPrintable(QStringLiteral("took %1 ms for %2 ms of sound").arg(took).arg(probe.durationMs)));
    }
};

} // namespace

QTEST_MAIN(AgentControlTest)
#include "tst_agentcontrol.moc"
