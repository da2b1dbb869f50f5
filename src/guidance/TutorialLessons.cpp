/*
 * Builds the three tutorial lessons as plain data: each lesson has a title, one name per step and
 * a script, a script is a list of steps, a step a list of parts, and a part a list of blocks.
 * Small factory functions turn each operation (speaking, pausing, pointing at a target, clicking,
 * waiting on a condition, queuing a dialog helper, changing a setting) into one block. Shared
 * parts, such as opening the options window or saving the session, are reused across lessons.
 * Lessons() builds the list on its first call and returns that same list afterwards; nothing here
 * runs the blocks.
 */
#include "TutorialLessons.h"

// The lessons are data: what the assistant says and where the pointer goes, step by step and
// part by part. The player (Frm_Tutorial) interprets them.

namespace tvl {

namespace {

using T = LessonTarget;
using C = LessonCondition;
using S = LessonSetting;

// Every factory fills a block in the same order: the operation, one integer argument, then up to
// three texts. The integer holds milliseconds for Pause and Hold, and the int value of a target,
// condition, setting or dialog for the others. say puts the spoken line in the first text. The
// literal is copied into a QString here, so no block keeps a pointer to the caller's characters.
LessonBlock say(const char* text)
{
    // fromLatin1 maps each byte to one character; the lines in this file are plain ASCII, so they
    // read unchanged.
    return {LessonOp::Say, 0, QString::fromLatin1(text), {}, {}};
}
// Same layout as say, under the SayNoWait operation. In the scripts a sayNw is often followed by a
// Point and a later waitSpeech(), so the pointer can move while the line is still being spoken.
LessonBlock sayNw(const char* text)
{
    return {LessonOp::SayNoWait, 0, QString::fromLatin1(text), {}, {}};
}
// The delay goes in the integer slot; the texts stay empty.
LessonBlock pause(int ms)
{
    return {LessonOp::Pause, ms, {}, {}, {}};
}
// Shares the integer slot with pause but is a separate operation. The scripts use it once, as
// hold(50) after the two row presses of lesson 3.
LessonBlock hold(int ms)
{
    return {LessonOp::Hold, ms, {}, {}, {}};
}
// Blocks without arguments name only the operation; aggregate initialisation gives the integer and
// the texts their defaults.
LessonBlock pump()
{
    return {LessonOp::Pump};
}
// The scripts place this after a Point and before a click, so the click comes only once the
// earlier line has been spoken.
LessonBlock waitSpeech()
{
    return {LessonOp::WaitSpeech};
}
// The target travels as its int value. LessonTarget has 29 values, from ToolbarImageConverter at 0
// to RemoveSelected at 28, so the integer is always in 0 to kLessonTargetCount - 1.
LessonBlock point(LessonTarget t)
{
    return {LessonOp::Point, int(t), {}, {}, {}};
}
// Clicks wherever the last Point left the pointer. This factory carries no target of its own.
LessonBlock click()
{
    return {LessonOp::Click};
}
// Used once, on the first row of the encrypted-contents list, to open the menu whose "Select All"
// is pointed at next.
LessonBlock rightClick()
{
    return {LessonOp::RightClick};
}
// Used on the two list rows in lesson 3, in place of click.
LessonBlock press()
{
    return {LessonOp::Press};
}
// Follows the click that opens a dialog for which a helper block was queued earlier in the same
// part.
LessonBlock waitHelper()
{
    return {LessonOp::WaitHelper};
}
// The condition's int value goes in the integer slot, the same slot Point uses for targets.
LessonBlock until(LessonCondition c)
{
    return {LessonOp::Until, int(c), {}, {}, {}};
}
// Used once, after the OK click that the calculate prompt follows, in place of an Until block.
LessonBlock awaitCalculation()
{
    return {LessonOp::AwaitCalculation};
}
// The scripts pair stepAside with a later stepBack around the encrypted-image load and save.
LessonBlock stepAside()
{
    return {LessonOp::StepAside};
}
LessonBlock stepBack()
{
    return {LessonOp::StepBack};
}
// Takes the path relative to the lessons' data, in the same form the helper folders use. Each use
// comes before the step that writes that path: the conversion, the encrypted-image save or the
// session save.
LessonBlock removeOutput(const char* path)
{
    return {LessonOp::RemoveOutput, 0, QString::fromLatin1(path), {}, {}};
}
// Takes a folder rather than a file; it is used once, before the extraction into "lesson
// 2/decrypted files/".
LessonBlock removeExtracted(const char* folder)
{
    return {LessonOp::RemoveExtracted, 0, QString::fromLatin1(folder), {}, {}};
}
// The setting's int value goes in the integer slot. The scripts use set both for options such as
// the preview and for values cleared right before a click, such as EncryptedFalse and
// SessionPathEmpty.
LessonBlock set(LessonSetting s)
{
    return {LessonOp::Set, int(s), {}, {}, {}};
}
// Each lesson's last part ends with this block.
LessonBlock finish()
{
    return {LessonOp::Finish};
}
// The dialog kind goes in the integer slot. The caption, folder and file fill the three texts, and
// any left out become empty QStrings.
LessonBlock helper(LessonDialog d, const char* caption = "", const char* folder = "", const char* file = "")
{
    // All three texts are copied here, so callers may pass buffers that do not outlive the call,
    // as saveSessionPart does.
    return {LessonOp::Helper, int(d), QString::fromLatin1(caption), QString::fromLatin1(folder),
            QString::fromLatin1(file)};
}
// A file dialog with all three texts: its caption, the folder relative to the lessons' data, and
// the file name to pick.
LessonBlock fileDialog(const char* caption, const char* folder, const char* file)
{
    return helper(LessonDialog::File, caption, folder, file);
}
// The converter's add dialog, under a fixed caption. It carries the folder and the image to add.
LessonBlock converterAdd(const char* folder, const char* file)
{
    return helper(LessonDialog::ConverterAdd, "Add Image(s) in List", folder, file);
}
// Only the caption is given; the folder and file texts stay empty.
LessonBlock browseForFolderOk()
{
    return helper(LessonDialog::BrowseForFolderOk, "Browse For Folder");
}
// Caption and folder only. No file is named, because the scripts add the whole source folder.
LessonBlock addContents(const char* folder)
{
    return helper(LessonDialog::AddContents, "Add File(s) in Contents", folder);
}
// Carries the caption "Tarvelon" only. Lesson 3 queues it before the options OK click that brings
// up the calculate question.
LessonBlock calculatePrompt()
{
    return helper(LessonDialog::CalculatePrompt, "Tarvelon");
}

// Lesson 1
// Opens the options window at a known preset.
LessonPart openOptionsPart()
{
    // Used by lessons 1 and 2 only. Lesson 3 opens the window inline and sets PresetMaxPerformance
    // instead, the preset it then changes to Balanced.
    return {say("In this step of the Lesson, we will learn about the Stegosystem and the Steganography "
                "options in general."),
            say("Depending the level of security (encryption strength) required, we set the "
                "Steganography options accordingly."),
            say("So, let's open the options, and have a look at the Stegosystem category."),
            point(T::ToolbarOptions), pause(600), click(),
            // The window opens while the click is handled: its preview and preset are set
            // once it is there, before the lesson clicks in it.
            until(C::OptionsOpen), set(S::PreviewOff), set(S::PresetBalanced)};
}

// Shows the Stegosystem page.
LessonPart stegosystemNodePart()
{
    // Shared by all three lessons; the pause lets the pointer settle on the tree node before the
    // click.
    return {point(T::OptionsStegosystemNode), pause(600), click()};
}

// What the Stegosystem page is for.
LessonPart stegosystemTalkPart()
{
    // Turns the preview on before the talk. The part that follows in lessons 1 and 2 turns it off
    // again before the preset list is opened.
    return {set(S::PreviewOn), say("These options change the way an Image is processed."),
            say("From here you can set the level of security (encryption strength) you want to use, for "
                "Encryption and Decryption."),
            say("There are Presets for various needs. You simply select one, and all the Stegosystem "
                "options, are changed accordingly."),
            say("Advanced users, may change each option separately.")};
}

// Shows the Encryption page.
LessonPart encryptionNodePart()
{
    // The preview is switched off before the pointer leaves the Stegosystem page for the
    // Encryption node.
    return {say("Now we will set the Encryption options."), set(S::PreviewOff),
            point(T::OptionsEncryptionNode), pause(600), click()};
}

// Closes the options window with OK.
LessonPart closeOptionsPart()
{
    // waitSpeech before the pause and the click keeps the window open until the line is spoken.
    // Lesson 3 writes its own closing part because its OK click is followed by the calculate
    // prompt.
    return {say("Since we are finished with the options, we may now close the window."), point(T::OptionsOk),
            waitSpeech(), pause(1000), click()};
}

// Saves the session under the lesson's name. The name is asked for even when a session was
// loaded: the lesson must not write over its sample.
LessonPart saveSessionPart(const char* folder, const char* name)
{
    // The path the session file will get, for example "lesson 1/sessions/" + "tutorial session 1"
    // + ".tvls" gives "lesson 1/sessions/tutorial session 1.tvls". The dialog helper gets the
    // folder and the name without the extension.
    const QByteArray file = QByteArray(folder) + name + ".tvls";
    // Before the click on the save button, a file left from an earlier run is removed, the dialog
    // helper is queued, and the session path is cleared. Clearing it is what makes the save ask
    // for the name.
    return {
        say("Final step in this Tutorial, is to Save the Session."),
        say("This will give us the ability, to continue our work in the future, from where we had left it."),
        point(T::ToolbarSaveSession),
        removeOutput(file.constData()),
        fileDialog("Save Session", folder, name),
        set(S::ASaveOptSession),
        pause(1000),
        set(S::SessionPathEmpty),
        click()};
}

// Nine steps, matching the nine step names in makeLessons and the "9 major steps" spoken at the
// start. Step 0 runs the image converter over four parts, and steps 2 and 8 are built mostly from
// the shared parts above.
QList<LessonStep> lesson1Script()
{
    // Each Until follows the click whose result it waits for: ConverterLoaded after the toolbar
    // click, ConverterHasRows after the add click. The converter itself is closed by
    // set(S::CloseConverter) after pointing at its close box, not by a click. In step 6,
    // set(S::EncryptedFalse) comes right before the Encrypt click, so the value is cleared just
    // before the click whose result until(C::Encrypted) waits for.
    return {
        // step 0
        {
            {
                say("Hello. In this Tutorial Lesson, you will learn how to Encrypt data, into an Image."),
                say("This Lesson is consisted of 9 major steps, and has a duration of about 10 minutes."),
                say("During the Lesson, Keyboard and Mouse input will be ignored, for the needs of the "
                    "Tutorial."),
                sayNw("If for any reason you want to Stop the Lesson, you may either press the Escape, Alt "
                      "or Delete key, on your keyboard."),
                pause(1000),
                say("The first thing we need to do, is to Load the Key Image that will be used as a Key and "
                    "Container for the Encrypted Data."),
                say("The Image file that we will use is of JPEG format. Tarvelon can only use Bitmap Image "
                    "files."),
                say("So, we will have to Convert the JPEG Image, into a compatible Bitmap Image file."),
                sayNw("The Conversion can be done, by using the Image Converter utility, of Tarvelon."),
                point(T::ToolbarImageConverter),
                waitSpeech(),
                click(),
                until(C::ConverterLoaded),
            },
            {
                say("Now, we have to Add the Image file we want to Convert, into the List..."),
                set(S::ImgConvDir),
                removeOutput("lesson 1/key images/village lake.bmp"),
                point(T::ConverterAdd),
                converterAdd("lesson 1/key images/", "village lake.jpg"),
                click(),
                until(C::ConverterHasRows),
                waitSpeech(),
                pause(1000),
            },
            {
                say("All that is left to do, is to click the Convert Button and choose the Folder, to place "
                    "the Converted Image."),
                set(S::ImgConvdDir),
                point(T::ConverterConvert),
                browseForFolderOk(),
                click(),
                pause(500),
            },
            {
                waitHelper(),
                sayNw("Since the Conversion has been done, we can now close the Image Converter."),
                point(T::ConverterClose),
                waitSpeech(),
                set(S::CloseConverter),
            },
        },
        // step 1
        {
            {
                say("Now, we have to Load the Key Image that will be used to Encrypt."),
                say("The Key Image is required to Encrypt, but also Decrypt, the Image that was Encrypted "
                    "with it."),
                sayNw("So, let's load now the Key Image."),
                point(T::KeyImgLoad),
                fileDialog("Load Key Image", "lesson 1/key images/", "village lake.bmp"),
                waitSpeech(),
                click(),
                waitHelper(),
            },
        },
        // step 2
        {
            openOptionsPart(),
            stegosystemNodePart(),
            stegosystemTalkPart(),
            {
                set(S::PreviewOff),
                say("Because we want to use the Maximum Space of the Image, we will select the Maximum "
                    "Performance preset."),
                point(T::OptionsPresetsButton),
                pause(800),
                click(),
                point(T::OptionsPresetMaxPerformance),
                pause(500),
                click(),
                set(S::PreviewOn),
                say("We can see, that this preset sets all the Stegosystem options, to their minimum values, "
                    "and also turns off, some features."),
                say("This results in Maximum processing Speed, and Maximum Useable Space availability."),
                say("As we can see in the Preview, all the pixels of the Image may be used, since they get "
                    "colored."),
            },
            encryptionNodePart(),
            {
                say("We will select the Key file, we want to use, in the Encryption Process."),
                point(T::OptionsBrowseKeyFile),
                fileDialog("Select a Key File", "lesson 1/key files/", "8bit key.tvlk"),
                pause(600),
                click(),
                waitHelper(),
                say("We can see, that the selected Key file, is of 8bit Encryption Strength."),
                say("This is the Minimum Encryption Strength a Key File can provide, but also gives us the "
                    "Maximum Useable Space of an Image."),
                say("The Less Security (encryption strength), the more Useable Space and vice-versa."),
            },
            closeOptionsPart(),
        },
        // step 3
        {
            {
                say("In this step, we will Calculate the Useable Space of the Image."),
                say("The Calculation of the Useable Space, is required before Encryption is performed."),
                say("Without Calculating, the program cannot know how much space an Image can hold, with the "
                    "current Steganography options."),
                say("So, lets Calculate the Useable Space, now."),
                point(T::CalcSpace),
                pause(1000),
                click(),
                until(C::Calculated),
                say("We can see, that the whole Image has been colored, just like the Preview, in the "
                    "Stegosystem options."),
                say("As mentioned earlier, the colored pixels, represent the ones that can be used to 'hold' "
                    "data."),
                pause(100),
            },
            {
                say("We can toggle the Stegosystem Preview, by simply clicking on the Preview Icon, at the "
                    "Toolbar."),
                point(T::ToolbarPreview),
                pause(1000),
                click(),
                say("This turns off the Stegosystem Preview, so we can see, which exact pixels may be used "
                    "to 'hold' data."),
                say("Then, we can turn it on again."),
                point(T::ToolbarPreview),
                pause(500),
                click(),
                pause(300),
                say("We can also see, on the lower right corner of the window, the Useable Space (in bytes) "
                    "that was just Calculated."),
                say("Next to it, we can see the Used Space. That, tells us how much Space is already used by "
                    "contents in the Encrypted Image."),
                say("Also, there is the Available Space, which tells us, how much is free for use."),
                say("And lastly, the Checked Space. That, tells us how much space is required, to Encrypt "
                    "the Checked Contents."),
            },
        },
        // step 4
        {
            {
                say("Now, we will Add the Contents to Be Encrypted, in the image."),
                point(T::AddContents),
                addContents("lesson 1/source files/"),
                pause(600),
                click(),
                waitHelper(),
                say("Tarvelon, allows you to Encrypt any kind of data (files) into an image. As long as of "
                    "course, there is enough Available Space."),
                say("For the needs of this Tutorial, we will Encrypt as a sample, three different type of "
                    "files."),
            },
        },
        // step 5
        {
            {
                say("We are almost ready to Encrypt the Contents, into our Image."),
                say("But, just before we do that, it would be wise to add another security measure."),
                pause(100),
                say("Could not be anything else, but the Encryption Key, Also Known As, String Key."),
                pause(350),
                say("This security measure, makes sure that a user, cannot Decrypt the Contents of an "
                    "Encrypted image, without knowing the correct String Key. So, it may also be used as a "
                    "Password."),
                pause(100),
                say("The advantage of the String Key, is that it increases the Encryption Strength, without "
                    "decreasing the Useable Space of an Image."),
                pause(50),
                say("It is recommended, to use long String Keys (8 characters long or more), that will be "
                    "consisted of Letters, Numbers and Symbols. That will make it hard, if not impossible, "
                    "for someone to guess the String Key."),
                pause(500),
                point(T::KeyBox),
                pause(1000),
                say("For the illustration needs of this Tutorial, I will turn off, the masking of the "
                    "Encryption (string) Key, so we can see what is being typed."),
                pause(300),
                set(S::KeyUnmasked),
                set(S::SampleKey),
                pause(300),
                say("Keep in mind, that the String Key is Case Sensitive. This means that it makes a "
                    "difference, if you type in Uppercase, or Lowercase letters."),
            },
        },
        // step 6
        {
            {
                say("Everything is ready. Let's Encrypt!"),
                point(T::Encrypt),
                pause(1000),
                set(S::EncryptedFalse),
                click(),
                until(C::Encrypted),
                say("That was it. The data are now, in the Encrypted Image."),
                say("As we can see, the Used Space has increased, and the Available Space, has decreased."),
                say("The files have been transfered, from the Contents to Be Encrypted, to the Contents in "
                    "Encrypted Image."),
            },
        },
        // step 7
        {
            {
                stepAside(),
                say("Now that we have the Encrypted Image with the Data in it, we must save it."),
                point(T::EncImgSave),
                removeOutput("lesson 1/encrypted images/village lake - encrypted.bmp"),
                fileDialog("Save Encrypted Image", "lesson 1/encrypted images/",
                           "village lake - encrypted.bmp"),
                set(S::SaveEncImgCompanions),
                pause(1000),
                click(),
                waitHelper(),
                stepBack(),
                say("Saving the Encrypted Image, automatically creates a Compressed Archive, which contains "
                    "the Key and Encrypted Image."),
                say("Along with the Archive, a Steganography Configuration file is also created. That file, "
                    "contains the Encryption and Stegosystem options."),
                say("This way, if you want to Decrypt the Encrypted Image, but you don't remember, the exact "
                    "Steganography Options used, you can Load them from that file."),
            },
        },
        // step 8
        {
            saveSessionPart("lesson 1/sessions/", "tutorial session 1"),
            {
                say("This Concludes the Lesson of Learning, how to Encrypt Data into an Image."),
                say("You may now select the Next Lesson, and Learn how to Decrypt Data from an Image."),
                finish(),
            },
        },
    };
}

// Lesson 2
QList<LessonStep> lesson2Script()
{
    // Eight steps, matching its eight step names. It loads the key and encrypted images that
    // lesson 1 saved under its own "lesson 2/" folders. It then sets the same Maximum Performance
    // preset, 8bit key file and sample key, decrypts, and extracts every row. In step 6 the rows
    // are selected through the list's menu, and set(S::SelectAllRows) then sets that selection
    // directly after pump(). In step 1, set(S::NoConfigWithEncImg) precedes the encrypted-image
    // load.
    return {
        // step 0
        {
            {
                say("Hello. In this Tutorial Lesson, you will learn how to Decrypt data, from an Encrypted "
                    "Image."),
                sayNw("This Lesson is consisted of 8 major steps, and has a duration of about 5 minutes."),
                say("During the Lesson, Keyboard and Mouse input will be ignored, for the needs of the "
                    "Tutorial."),
                sayNw("If for any reason you want to Stop the Lesson, you may either press the Escape, Alt "
                      "or Delete key, on your keyboard."),
                pause(1000),
                say("First thing required to do, in order to Decrypt an Image, is to Load the Key Image, "
                    "that was used to Encrypt it."),
                sayNw("So, let's load now the Key Image."),
                point(T::KeyImgLoad),
                fileDialog("Load Key Image", "lesson 2/key images/", "village lake.bmp"),
                waitSpeech(),
                click(),
                waitHelper(),
            },
        },
        // step 1
        {
            {
                set(S::NoConfigWithEncImg),
                stepAside(),
                say("Next, we must load the Encrypted Image, which contains the actual data."),
                point(T::EncImgLoad),
                fileDialog("Load Encrypted Image", "lesson 2/encrypted images/",
                           "village lake - encrypted.bmp"),
                waitSpeech(),
                click(),
                waitHelper(),
                stepBack(),
            },
        },
        // step 2
        {
            openOptionsPart(),
            stegosystemNodePart(),
            stegosystemTalkPart(),
            {
                set(S::PreviewOff),
                say("When we Encrypted the Image, we had used the Maximum Performance preset. So, we have to "
                    "select it again in order to Decrypt."),
                point(T::OptionsPresetsButton),
                pause(800),
                click(),
                point(T::OptionsPresetMaxPerformance),
                pause(500),
                click(),
                set(S::PreviewOn),
            },
            encryptionNodePart(),
            {
                say("We must select the Key file, that was used, in the Encryption Process."),
                point(T::OptionsBrowseKeyFile),
                fileDialog("Select a Key File", "lesson 2/key files/", "8bit key.tvlk"),
                pause(600),
                click(),
                waitHelper(),
            },
            closeOptionsPart(),
        },
        // step 3
        {
            {
                say("We are almost ready to Decrypt the Contents, of our Encrypted Image."),
                say("But, just before we do that, we must set the last security measure."),
                pause(100),
                say("Could not be anything else, but the Encryption Key, Also Known As, String Key."),
                pause(500),
                point(T::KeyBox),
                pause(1000),
                say("For the illustration needs of this Tutorial, I will turn off, the masking of the "
                    "Encryption (string) Key, so we can see what is being typed."),
                pause(150),
                say("We must set the same Encryption Key, that was used to Encrypt the Image."),
                pause(300),
                set(S::KeyUnmasked),
                set(S::SampleKey),
            },
        },
        // step 4
        {
            {
                say("Everything is ready. Let's Decrypt!"),
                point(T::Decrypt),
                pause(1000),
                set(S::DecryptedFalse),
                click(),
                until(C::Decrypted),
                say("That was it. The data have now been Decrypted, from the Encrypted Image."),
                say("As we can see, the files have appeared, in the Contents in Encrypted Image.."),
            },
        },
        // step 5
        {
            {
                say("If we wanted to view some of the files we just Decrypted, all we had to do would be "
                    "Double Click on them."),
                say("That would Execute, them, or the proper program required to open and view them."),
                say("This way, we can view the contents of any file we Decrypt, without even Extracting it."),
            },
        },
        // step 6
        {
            {
                say("In this step, we will Extract the Contents of the Encrypted Image, into a Folder of our "
                    "choice."),
                point(T::EncryptedList),
                rightClick(),
                point(T::EncryptedListSelectAll),
                click(),
                pump(),
                set(S::SelectAllRows),
                say("We selected all the files of the list, so we can now Extract them..."),
                pause(300),
                point(T::SaveContents),
                set(S::SaveContents),
                removeExtracted("lesson 2/decrypted files/"),
                browseForFolderOk(),
                pause(1000),
                click(),
                waitHelper(),
            },
        },
        // step 7
        {
            saveSessionPart("lesson 2/sessions/", "tutorial session 1"),
            {
                say("This Concludes the Lesson of Learning, how to Decrypt the Data from an Image."),
                say("You may now select the Next Lesson, and Learn how to Edit, the already Encrypted Data, "
                    "of an Image."),
                finish(),
            },
        },
    };
}

// Lesson 3
QList<LessonStep> lesson3Script()
{
    // Seven steps, matching its seven step names. Step 0 clears the session path before the Load
    // Session click and waits for SessionLoaded after it. Because that condition tests for a
    // non-empty path, it can only hold once this load has set the path. Rows 1 and 2 (0-based) are
    // pressed and then set directly through SelectRows12. Step 3 ends with the calculate prompt
    // and awaitCalculation rather than closeOptionsPart.
    return {
        // step 0
        {
            {
                say("Hello. In this Tutorial Lesson, you will learn how to Edit the already encrypted data, "
                    "of an Encrypted Image."),
                sayNw("This Lesson is consisted of 7 major steps, and has a duration of about 5 minutes."),
                say("During the Lesson, Keyboard and Mouse input will be ignored, for the needs of the "
                    "Tutorial."),
                sayNw("If for any reason you want to Stop the Lesson, you may either press the Escape, Alt "
                      "or Delete key, on your keyboard."),
                pause(1000),
                say("First thing we will do, is Load a Session, that already has an Encrypted Image, with "
                    "Contents in it."),
                point(T::ToolbarLoadSession),
                fileDialog("Load Session", "lesson 3/sessions/", "tutorial session 1.tvls"),
                set(S::ALoadOptSession),
                set(S::SessionPathEmpty),
                click(),
                waitHelper(),
                until(C::SessionLoaded),
            },
        },
        // step 1
        {
            {
                say("In this step, we will Remove some the files, of the Encrypted Image."),
                say("First thing we must do is, select the files."),
                point(T::EncryptedRow1),
                pause(500),
                press(),
                point(T::EncryptedRow2),
                pause(500),
                press(),
                hold(50),
                pump(),
                set(S::SelectRows12),
                say("Now that we have them selected, we may click on the Remove button."),
                pause(1000),
                point(T::RemoveSelected),
                pause(500),
                click(),
                say("As we see, the files are still there, and in the Encrypted Image too."),
                say("But, they are flagged To Be Removed. This means that in the Next Encryption, those "
                    "files will be removed."),
                say("If you change your mind about Removing a file, you have to unflag it. You may do that "
                    "by pressing and holding down any Shift key. That, will transform the Remove button, to "
                    "Remain."),
                say("Then, you simply select the files you want to unflag, and click on the Remain button. "
                    "That will do the trick."),
            },
        },
        // step 2
        {
            {
                say("Now, we will Add a new file, into the image."),
                point(T::AddContents),
                addContents("lesson 3/source files/"),
                pause(600),
                click(),
                waitHelper(),
                say("The file is not actually Added into the Image yet, but, the next time we Encrypt, it "
                    "will."),
            },
        },
        // step 3
        {
            {
                say("In this step, we will change the Stegosystem and the Steganography options, in order to "
                    "increase the Security."),
                point(T::ToolbarOptions),
                pause(600),
                click(),
                until(C::OptionsOpen),
                set(S::PreviewOff),
                set(S::PresetMaxPerformance),
            },
            stegosystemNodePart(),
            {
                set(S::PreviewOn),
                say("We want Security, but also Performance. So, a good choice, is the Balanced preset."),
                set(S::PreviewOff),
                point(T::OptionsPresetsButton),
                pause(800),
                click(),
                point(T::OptionsPresetBalanced),
                pause(500),
                click(),
                set(S::PreviewOn),
                pump(),
                say("We can see now in the Preview, that not all the pixels may be used, but, some of them."),
                pause(500),
            },
            encryptionNodePart(),
            {
                say("Since we want to increase the security, instead of using a 8bit Key File, let's use a "
                    "10bit Key File."),
                point(T::OptionsBrowseKeyFile),
                fileDialog("Select a Key File", "lesson 3/key files/", "10bit key.tvlk"),
                pause(600),
                click(),
                waitHelper(),
            },
            {
                say("Since we are finished with the options, we may now close the window."),
                point(T::OptionsOk),
                say("Because we changed the Steganography options, we will be prompted to Calculate the "
                    "Useable Space."),
                say("The Useable Space that was Calculated previously, is no longer valid. That is because, "
                    "we changed the way that the Image is processed."),
                calculatePrompt(),
                click(),
                awaitCalculation(),
            },
        },
        // step 4
        {
            {
                say("Everything is ready. Let's Encrypt!"),
                point(T::Encrypt),
                pause(1000),
                set(S::EncryptedFalse),
                click(),
                until(C::Encrypted),
                say("That was it. The new file is now, in the Encrypted Image."),
                say("The Flagged files to be Removed, no longer exist."),
                say("The old file is also in the Image, both files have been Encrypted with the new "
                    "Steganography options, which have increased security."),
            },
        },
        // step 5
        {
            {
                stepAside(),
                say("Now that we have the new Encrypted Image with the Data in it, we must save it."),
                point(T::EncImgSave),
                removeOutput("lesson 3/encrypted images/village lake - encrypted2.bmp"),
                fileDialog("Save Encrypted Image", "lesson 3/encrypted images/",
                           "village lake - encrypted2.bmp"),
                set(S::SaveEncImgCompanions),
                pause(1000),
                click(),
                waitHelper(),
                stepBack(),
                say("Saving the Encrypted Image, automatically creates a Compressed Archive, which contains "
                    "the Key and Encrypted Image."),
                say("Along with the Archive, a Steganography Configuration file is also created. That file, "
                    "contains the Encryption and Stegosystem options."),
                say("This way, if you want to Decrypt the Encrypted Image, but you don't remember, the exact "
                    "Steganography Options used, you can Load them from that file."),
            },
        },
        // step 6
        {
            saveSessionPart("lesson 3/sessions/", "tutorial session 2"),
            {
                say("This Concludes the Lesson of Learning, how to Edit the already Encrypted Data of an "
                    "Image."),
                say("That was the last Lesson. If you have seen all the Tutorial Lessons, you should have a "
                    "good idea of how the program works, and it's main functions."),
                pause(200),
                say("If you would like to Encrypt or Decrypt an Image, with ease, you may use the "
                    "Step-by-Step Wizard."),
                pause(200),
                say("In case you are interested in learning more about the program and it's functions, you "
                    "may refer to the Help Documents for extensive information."),
                pause(150),
                say("Thank you, for watching our Tutorials."),
                finish(),
            },
        },
    };
}
// Each lesson is its title, its step names and its script. The name lists have 9, 8 and 7 entries,
// one for each step of the scripts beside them.
QList<Lesson> makeLessons()
{
    // The titles carry their own "1)", "2)", "3)" numbering. The order of this list is the order
    // of the lessons.
    return {
        {QStringLiteral("1) How to Encrypt Data into an Image"),
         {QStringLiteral("Using the Image Converter Tool"), QStringLiteral("Loading the Key Image"),
          QStringLiteral("Changing the Stegosystem options"),
          QStringLiteral("Calculating the Useable Image Space"),
          QStringLiteral("Adding Contents to be Encrypted"),
          QStringLiteral("Entering the Encryption (string) Key"),
          QStringLiteral("Encrypting the contents into the Image"),
          QStringLiteral("Saving the Encrypted Image"), QStringLiteral("Saving the Session")},
         lesson1Script()},
        {QStringLiteral("2) How to Decrypt Data from an Image"),
         {QStringLiteral("Loading the Key Image"), QStringLiteral("Loading the Encrypted Image"),
          QStringLiteral("Changing the Stegosystem options"),
          QStringLiteral("Entering the Encryption (string) Key"),
          QStringLiteral("Decrypting the contents of the Image"),
          QStringLiteral("Viewing some of the contents of the Image"),
          QStringLiteral("Extracting the contents of the Image"), QStringLiteral("Saving the Session")},
         lesson2Script()},
        {QStringLiteral("3) How to Edit the Encrypted Data of an Image"),
         {QStringLiteral("Loading the Session"), QStringLiteral("Removing some of the contents of the Image"),
          QStringLiteral("Adding new files into the Image"),
          QStringLiteral("Changing the Stegosystem options"),
          QStringLiteral("Encrypting the new contents into the Image"),
          QStringLiteral("Saving the new Encrypted Image"), QStringLiteral("Saving the Session")},
         lesson3Script()},
    };
}

} // namespace

// Returns a reference to a list that lives until the program ends, so callers may keep pointers
// into it.
const QList<Lesson>& Lessons()
{
    // A function-local static: the scripts are built on the first call only, and C++ makes that
    // first construction happen once even if several threads call at the same time.
    static const QList<Lesson> lessons = makeLessons();
    return lessons;
}

} // namespace tvl
