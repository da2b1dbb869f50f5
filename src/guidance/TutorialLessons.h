#pragma once

#include "TutorialHost.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tvl {

// The building blocks the lessons are made of; one player interprets them.
enum class LessonOp : quint8 {
    Say,       // text; waits for the end of the speech
    SayNoWait, // text; queued
    Pause,     // n ms, skipped while fast-forwarding or stopping
    Hold,      // n ms, always (a pause the main window's reaction needs)
    Pump,      // lets pending events through once
    WaitSpeech,
    Point, // target
    Click,
    RightClick,
    Press,  // button down, 500 ms, button up
    Helper, // helper: the commands of one dialog, started
    WaitHelper,
    Until,            // condition
    AwaitCalculation, // the calculation the options' question starts; the button when no question came
    StepAside,
    StepBack,
    RemoveOutput,    // path below the tutorial files folder
    RemoveExtracted, // the files extraction writes into the folder named by path
    Set,             // setting (and text for the key)
    Finish,          // the lesson's last words are said: stop and show step 1
};

// What a Set block changes.
enum class LessonSetting : quint8 {
    ImgConvDir,           // Opts.ImgConvDir = lesson 1's key images
    ImgConvdDir,          // Opts.ImgConvdDir = Opts.ImgConvDir
    ALoadOptSession,      // True
    NoConfigWithEncImg,   // Opts.ALoadOptEI and Opts.PromptAutoLoadCfgEI False
    SaveEncImgCompanions, // Opts.AutoCompEncImg, IncludeKeyImgInArchv, ASaveOptEI True
    ASaveOptSession,      // True
    SaveContents,         // Opts.SaveContents = lesson 2's decrypted files
    PreviewOff,
    PreviewOn,
    PresetBalanced,
    PresetMaxPerformance,
    KeyUnmasked,
    SampleKey,
    EncryptedFalse,
    DecryptedFalse,
    SessionPathEmpty,
    SelectRows12,
    SelectAllRows,  // when the menu's click left rows out
    CloseConverter, // when the click on its close box left it open
};

// Which dialog a Helper block answers.
enum class LessonDialog : quint8 {
    File,         // caption, folder, file: the standard file-dialog commands
    ConverterAdd, // the same with the file typed after 200 ms
    BrowseForFolderOk,
    AddContents, // folder: the drag over the sample files
    CalculatePrompt,
};

struct LessonBlock {
    LessonOp op;
    int n = 0;      // ms, target, condition, setting or dialog
    // The "{}" lets a block name only its operation ({LessonOp::Pump}) without a warning
    // about the fields it leaves empty.
    QString text{};   // speech; caption; output path
    QString folder{}; // below the tutorial files folder, with a trailing "/"
    QString file{};
};

using LessonPart = QList<LessonBlock>;
using LessonStep = QList<LessonPart>; // parts 0..n-1; a part counter past the end advances

struct Lesson {
    QString name;
    QStringList steps;
    QList<LessonStep> script;
};

// The three lessons, in the order of the lesson list.
const QList<Lesson>& Lessons();

} // namespace tvl
