/*
 * Steps the user through encryption (seven steps) or decryption (five steps) in a fixed-size
 * dialog, with a drawn picture on the left and one panel per step on the right. Every panel is
 * built once from the static item tables; Next and Previous only change which panel is visible,
 * based on StepIndex (0 is the process selection) and ProcessKind. The StepRule tables give each
 * step its title, the host state that enables Next, and whether the step enables Finish. Step
 * buttons call into WizardHost inside a WizardStepScope, or through waitForWindow. Both count
 * running calls in m_running, which disables the body and makes closeEvent refuse. Open keeps one
 * wizard in g_current; the constructor disables the main window and Unload enables it again.
 */
#include "Frm_Wizard.h"

#include "Frm_WizardAnchor.h"
#include "Frm_cMsgBox.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "WizardHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvl {

namespace {

// A QPointer clears itself when the wizard is deleted, so Open and current never return a
// destroyed dialog.
QPointer<Frm_Wizard> g_current;

constexpr int kPanelLeft = 150; // right of the picture
constexpr int kPanelTop = 8;
constexpr int kPanelWidth = 430;
constexpr int kPanelHeight = 360;
// With the values above the dialog is 150+430+10 = 590 by 8+360+50 = 418 pixels.
constexpr int kWidth = kPanelLeft + kPanelWidth + 10;
constexpr int kHeight = kPanelTop + kPanelHeight + 50;

// When Next may be pressed on a step.
enum class Cond { KeyImage, EncImage, Calculated, Rows, Encrypted, Decrypted, Always, Never };

struct StepRule {
    const char* title;
    Cond next;
    bool finish; // the step enables Finish
};

// Entry StepIndex-1 describes step StepIndex, so step 1 is Load Key Image. The last step's Never
// keeps Next disabled there, and the last two steps enable Finish.
constexpr StepRule kEncryptionSteps[7] = {
    {"Load Key Image", Cond::KeyImage, false},
    {"Calculate Useable Space", Cond::Calculated, false},
    {"Add Contents to be Encrypted", Cond::Rows, false},
    {"Encrypt", Cond::Encrypted, false},
    {"Save Encrypted Image", Cond::EncImage, false},
    {"Save Session", Cond::Always, true},
    {"Process Completed", Cond::Never, true},
};
constexpr StepRule kDecryptionSteps[5] = {
    {"Load Key Image", Cond::KeyImage, false}, {"Load Encrypted Image", Cond::EncImage, false},
    {"Decrypt", Cond::Decrypted, false},       {"Extract Contents", Cond::Always, true},
    {"Process Completed", Cond::Never, true},
};

// One line of a panel: a heading, a text, a step button (name, caption) or the useable-space
// label.
struct PanelItem {
    // The kind decides the widget: a bold label, a wrapped label, a push or radio button, or
    // Lbl_UseableSpace.
    enum Kind { Heading, Text, Button, SpaceLabel } kind;
    const char* text;
    const char* name = nullptr;
};

using P = PanelItem;

const QList<PanelItem> kSelection = {
    {P::Heading, "What you would like to do?"},
    {P::Button, "&Encrypt data into an Image.", "Opt_Choice(0)"},
    {P::Text,
     "This is the proccess of placing any type of data such as text, documents, images, audio files or even "
     "programs, into an Image, without that being perceivable by the human eye or by another program."},
    {P::Text, "The data will be first encrypted, translated into colors and finally embossed seamlessly into "
              "the image."},
    {P::Button, "&Decrypt data from an Image.", "Opt_Choice(1)"},
    {P::Text, "This is the proccess of restoring data, that have been previously encrypted and embossed into "
              "an image."},
    {P::Text, "The colors will be first translated into data, decrypted to their original state and finally "
              "extracted."},
};

// The null text is replaced in buildPanel with the encryption or decryption line, depending on the
// process.
const QList<PanelItem> kFinished = {
    {P::Heading, "Finished!"},
    {P::Text, nullptr}, // the process's own line
    {P::Text, "All those steps, were just the basic."},
    {P::Text, "For all of the rest, advanced features of Tarvelon, you may simply use the Standard "
              "Environment which gives you full control and access to all the functions."},
    {P::Text, "You may click on the Finish button, to exit the Wizard, or just click on the Restart button, "
              "to move back to step one and begin another step-by-step process."},
    {P::Button, "&Restart", "Cmd_Restart"},
};

// The last entry is empty because buildPanel uses kFinished for the final step instead.
const QList<PanelItem> kEncryptionPanels[7] = {
    {
        {P::Heading, "Load a Key Image"},
        {P::Text, "To place data into an Image, the first thing required, is an image that will be used as "
                  "an Encryption Key and of course as a 'container' for the encrypted data."},
        {P::Text, "The Image type that is supported by this method of Steganography, is the Bitmap image "
                  "file with extension .bmp"},
        {P::Text, "*The Bitmap image, must be of at least 24 bit colors."},
        {P::Button, "&Load Key Image", "Cmd_LoadKeyImg"},
        {P::Text, "In the case that you do not have compatible image files or want to convert other types of "
                  "images into compatible ones, there is the Image Converter tool."},
        {P::Text, "The Image Converter tool can convert                                      Gif, Jpeg or "
                  "Bitmap image files of lower bit colors,               into compatible Bitmap image files, "
                  "of 24 bit colors."},
        {P::Button, "&Image Converter", "Cmd_OpenImgConv"},
    },
    {
        {P::Heading, "Calculate Useable Space"},
        {P::Text, "The next step after the selection of the Key Image is to Calculate the Useable Space of "
                  "the selected Key Image."},
        {P::Text, "In order to Encrypt and place data into the image, the useable space must be known, to "
                  "ensure that the data to be encrypted, will fit into the image."},
        {P::Text, "Useable Space of the image, is the space that can be used to withhold encrypted data."},
        {P::Button, "&Calculate Useable Space", "Cmd_CalculateSpace"},
        {P::SpaceLabel, ""},
        {P::Text, "The Useable Space is proportional with the stegosystem."},
        {P::Text,
         "The better is the Encryption and Strength of the Stegosystem, the less is the useable space."},
        {P::Text, "If you need more useable space or want to increase the Encryption strength, you may "
                  "simply change the Steganography options."},
        {P::Button, "&Steganography Options", "Cmd_StegosysOpts"},
    },
    {
        {P::Heading, "Add Contents to be Encrypted"},
        {P::Text, "The last step before the Encryption of the data,        couldn't be anything else than "
                  "the addition of the data itself."},
        {P::Text, "All that is left is to Add the Contents to be Encrypted. These can be files of any type, "
                  "or kind, as long as, there is enough available space..."},
        {P::Text, "The checked contents are the only ones considered to be encrypted."},
        {P::Text, "You may uncheck some files to decrease the checked space."},
        {P::Button, "&Add Contents", "Cmd_ManageContents"},
    },
    {
        {P::Heading, "Encrypt"},
        {P::Text, "This is the last step to the encryption of the data. Clicking the button below, will now "
                  "encrypt the data."},
        {P::Text, "The procedure is simple:"},
        {P::Text,
         "+ Firstly, the data (which are only the checked contents to be encrypted) are being encrypted."},
        {P::Text,
         "+ Then, those encrypted data are translated into colors that can be used in the bitmap image."},
        {P::Text,
         "+ Lastly, the colors are embossed in a seamless way, into the bitmap image, as the final action."},
        {P::Button, "&Encrypt", "Cmd_Encrypt"},
    },
    {
        {P::Heading, "Save Encrypted Image"},
        {P::Text, "Now that the data have been encrypted and embossed into the image, you need to save it."},
        {P::Text, "Saving the encrypted image, as a bitmap image file with extension .bmp gives you the "
                  "ability to transfer the data safely on to other computers."},
        {P::Text, "The encrypted data stored into the image, cannot be perceived by the human eye or another "
                  "program."},
        {P::Text, "This gives you the ability, to send the image through the internet or by any other means "
                  "and be sure that, even if an abstraction of the image occurs, the image will pass "
                  "inconspicuously with of course, the encrypted data, safely stored in it."},
        {P::Text, "*Please note that in order to Decrypt and retrieve the contents of the Encrypted Image, "
                  "it is required to have the Key Image, Key File, Encryption (string) Key and Stegosystem "
                  "options set as they were, during the Encryption Proccess."},
        {P::Text, "There is the ability to Save or Load the Stegosystem configuration file automatically, or "
                  "in-demand, along with the encrypted image."},
        {P::Button, "&Save Encrypted Image", "Cmd_SaveEncImg"},
    },
    {
        {P::Heading, "Save Session"},
        {P::Text,
         "Having saved the encrypted image you may want in the future to modify the contents in it."},
        {P::Text, "You can save the session and use it in the future for contents modification or encryption "
                  "strength increase."},
        {P::Text, "Sessions are saved as files with extension .tvls"},
        {P::Text,
         "Those files include the current state of the contents but not the stegosystem configuration, the "
         "String Key, Key File, nor the Key Image or Encrypted Image. *These are for security reasons."},
        {P::Text,
         "This means that if you would like to load a session, you would need to have available all the Key "
         "files, string and the stegosystem configuration which of course can also be loaded."},
        {P::Text, "There is the ability to Save or Load the Steganography configuration file automatically, "
                  "or in-demand, along with the session."},
        {P::Button, "&Save Session", "Cmd_SaveSession"},
    },
    {},
};

// As with encryption, the empty last entry is replaced by kFinished.
const QList<PanelItem> kDecryptionPanels[5] = {
    {
        {P::Heading, "Load Key Image"},
        {P::Text, "In order to Decrypt an Encrypted Image, one of the things required, is the Key Image used "
                  "to Encrypt it."},
        {P::Text, "Other things required besides the Encrypted Image itself, are the Key File, Encryption "
                  "Key and the exact Stegosystem options used in the encryption process."},
        {P::Text, "The latter will be dealt in the next steps, for now, all you have to do, is load the Key "
                  "Image that was used to encrypt."},
        {P::Button, "&Load Key Image", "Cmd_LoadKeyImg"},
    },
    {
        {P::Heading, "Load Encrypted Image"},
        {P::Text,
         "Now you have to Load the Encrypted Image that contains the encrypted data you want to exctract."},
        {P::Text, "If the Encrypted Image is accompanied by a configuration file with extension .tvlc then "
                  "you will be prompted to Load the Steganography options from it, since it probably "
                  "contains the options used to encrypt, you should choose yes."},
        {P::Button, "&Load Encrypted Image", "Cmd_LoadEncImg"},
        {P::Heading, "Change Steganography Options"},
        {P::Text,
         "In case there was no configuration file, along with the encrypted image or you simply want to set "
         "the Steganography options yourself, you may click on the button below and make the changes."},
        {P::Button, "&Steganography Options", "Cmd_StegosysOpts"},
    },
    {
        {P::Heading, "Decrypt"},
        {P::Text, "This is the last step to the decryption of the image. Clicking the button below, will now "
                  "decrypt the data."},
        {P::Text, "The procedure is simple:"},
        {P::Text, "+ Firstly, the colors of the image are translated into useable data bytes."},
        {P::Text, "+ Then, those data bytes are decrypted into the contents at their original state."},
        {P::Text,
         "+ Lastly, those contents can be extracted safely by the user into a location of his choice."},
        {P::Button, "&Decrypt", "Cmd_Decrypt"},
    },
    {
        {P::Heading, "Extract Contents"},
        {P::Text, "Now that you have finally decrypted the image, you may safely restore it's contents by "
                  "exctracting them. Click on the button below, to perform the extractions."},
        {P::Button, "&Extract Contents", "Cmd_ExtractConts"},
    },
    {},
};

// The wizard's picture: drawn here, nothing to ship.
class WizardPicture final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(24, 52, 96));
        g.setColorAt(1, QColor(120, 170, 220));
        p.fillRect(rect(), g);
        // A few pixels of a picture, some of them carrying hidden bits.
        const int cell = 14;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const QRect r(20 + x * cell, 40 + y * cell, cell - 2, cell - 2);
                // Shades run from 90 to 209. For x=1, y=1: (37+53)%120 = 90, so the shade is 180.
                // Cells where (x+2y)%5 == 0, such as (0,0) and (1,2), are gold instead.
                const int shade = 90 + ((x * 37 + y * 53) % 120);
                p.fillRect(r, ((x + 2 * y) % 5 == 0) ? QColor(250, 200, 60)
                                                     : QColor(shade, shade, 255 - shade / 3));
            }
        p.setPen(Qt::white);
        QFont f = font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.4);
        p.setFont(f);
        p.drawText(QRect(0, 150, width(), 40), Qt::AlignCenter, QStringLiteral("Tarvelon"));
        f.setBold(false);
        // Dividing by 1.4 brings the font back to its base size for the second line.
        f.setPointSizeF(f.pointSizeF() / 1.4);
        p.setFont(f);
        p.drawText(QRect(0, 180, width(), 30), Qt::AlignCenter, QStringLiteral("Wizard"));
    }
};

} // namespace

// Holds the wizard's controls off for one step's call; the wizard may be gone afterwards.
class WizardStepScope {
public:
    // Each scope adds one to the wizard's running count. The destructor removes it only if the
    // wizard still exists, because the QPointer is null otherwise.
    explicit WizardStepScope(Frm_Wizard* w) : m_w(w) { m_w->setStepRunning(true); }
    ~WizardStepScope()
    {
        if (m_w)
            m_w->setStepRunning(false);
    }
    // alive is false once the wizard is deleted or has no host, and callers stop touching the
    // wizard at that point.
    bool alive() const { return !m_w.isNull() && m_w->m_host; }

private:
    QPointer<Frm_Wizard> m_w;
};

Frm_Wizard::Frm_Wizard(WizardHost* host) : QDialog(nullptr), m_host(host)
{
    setObjectName(QStringLiteral("Frm_Wizard"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    buildUi();
    // The wizard is attached to the main window as its owner.
    if (m_host)
        attachToOwner(this, m_host->mainWindow());
    // Form_Load.
    if (m_host && m_host->mainWindow())
        m_host->mainWindow()->setEnabled(false);
    // The wizard always starts on the process selection panel.
    ResetWizard();
}

Frm_Wizard::~Frm_Wizard()
{
    // Ended without an unload (the program is going away): still give the main window back.
    if (!m_unloaded)
        Unload();
}

Frm_Wizard* Frm_Wizard::Open(WizardHost* host)
{
    // An open wizard is shown again, except when it is hidden while the anchor window is open. In
    // that case it stays hidden but is still returned.
    if (g_current && !g_current->m_unloaded) {
        if (!g_current->isHidden() || !Frm_WizardAnchor::isOpen()) {
            g_current->show();
            g_current->raise();
            g_current->activateWindow();
        }
        return g_current;
    }
    // With no host, or a busy one, no wizard is created and the result is null.
    if (!host || host->isBusy())
        return nullptr;
    g_current = new Frm_Wizard(host);
    g_current->show();
    g_current->raise();
    g_current->activateWindow();
    return g_current;
}

Frm_Wizard* Frm_Wizard::current()
{
    return g_current && !g_current->m_unloaded ? g_current.data() : nullptr;
}

void Frm_Wizard::buildUi()
{
    setFixedSize(kWidth, kHeight);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("WizardBody"));
    m_body->setGeometry(0, 0, kWidth, kHeight);
    auto* picture = new WizardPicture(m_body);
    // The picture fills the left strip: x = 8, width 150-16 = 134.
    picture->setGeometry(8, kPanelTop, kPanelLeft - 16, kPanelHeight);

    Pic_StepsA = buildPanel(-1, 0);
    // Thirteen panels are built, one per table entry, and all of them lie on top of each other.
    for (int i = 0; i < 7; ++i)
        Pic_StepsB[size_t(i)] = buildPanel(0, i);
    for (int i = 0; i < 5; ++i)
        Pic_StepsC[size_t(i)] = buildPanel(1, i);

    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromLatin1(caption), m_body);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, kHeight - 38, 100, 28);
        return b;
    };
    // The right edge is 580, so Cancel starts at 480, Finish at 370, Next at 260 and Previous at
    // 155.
    const int right = kWidth - 10;
    Cmd_Cancel = button("Cmd_Cancel", "Cancel", right - 100);
    Cmd_Finish = button("Cmd_Finish", "&Finish", right - 210);
    Cmd_Next = button("Cmd_Next", "&Next >", right - 320);
    Cmd_Previous = button("Cmd_Previous", "< &Previous", right - 425);
    Cmd_Next->setDefault(true);
    connect(Cmd_Next, &QPushButton::clicked, this, &Frm_Wizard::Cmd_Next_Click);
    connect(Cmd_Previous, &QPushButton::clicked, this, &Frm_Wizard::Cmd_Previous_Click);
    // Finish and Cancel both just close; closeEvent refuses while a step's call is running.
    connect(Cmd_Finish, &QPushButton::clicked, this, &QWidget::close);
    connect(Cmd_Cancel, &QPushButton::clicked, this, &QWidget::close);
}

QWidget* Frm_Wizard::buildPanel(int process, int step)
{
    auto* panel = new QWidget(m_body);
    const QList<PanelItem>* items = &kSelection;
    QString name = QStringLiteral("Pic_StepsA");
    // Step 6 of encryption and step 4 of decryption are the last indexes of their tables, the
    // "Process Completed" steps.
    const bool finished = (process == 0 && step == 6) || (process == 1 && step == 4);
    if (process >= 0) {
        name = QStringLiteral("Pic_Steps%1(%2)")
                   .arg(process == 0 ? QLatin1Char('B') : QLatin1Char('C'))
                   .arg(step);
        items = finished ? &kFinished : process == 0 ? &kEncryptionPanels[step] : &kDecryptionPanels[step];
    }
    panel->setObjectName(name);
    panel->setGeometry(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    using Handler = void (Frm_Wizard::*)();
    static const QHash<QString, Handler> handlers{
        {QStringLiteral("Cmd_LoadKeyImg"), &Frm_Wizard::Cmd_LoadKeyImg_Click},
        {QStringLiteral("Cmd_OpenImgConv"), &Frm_Wizard::Cmd_OpenImgConv_Click},
        {QStringLiteral("Cmd_CalculateSpace"), &Frm_Wizard::Cmd_CalculateSpace_Click},
        {QStringLiteral("Cmd_StegosysOpts"), &Frm_Wizard::Cmd_StegosysOpts_Click},
        {QStringLiteral("Cmd_ManageContents"), &Frm_Wizard::Cmd_ManageContents_Click},
        {QStringLiteral("Cmd_Encrypt"), &Frm_Wizard::Cmd_Encrypt_Click},
        {QStringLiteral("Cmd_SaveEncImg"), &Frm_Wizard::Cmd_SaveEncImg_Click},
        {QStringLiteral("Cmd_SaveSession"), &Frm_Wizard::Cmd_SaveSession_Click},
        {QStringLiteral("Cmd_LoadEncImg"), &Frm_Wizard::Cmd_LoadEncImg_Click},
        {QStringLiteral("Cmd_Decrypt"), &Frm_Wizard::Cmd_Decrypt_Click},
        {QStringLiteral("Cmd_ExtractConts"), &Frm_Wizard::Cmd_ExtractConts_Click},
        {QStringLiteral("Cmd_Restart"), &Frm_Wizard::Cmd_Restart_Click},
    };

    for (const PanelItem& item : *items) {
        QString text = QString::fromLatin1(item.text ? item.text : "");
        if (finished && item.kind == P::Text && !item.text)
            text = process == 0 ? QStringLiteral("This concludes the Encryption Process.")
                                : QStringLiteral("This concludes the Decryption Process.");
        switch (item.kind) {
        case P::Heading:
        case P::Text: {
            auto* l = new QLabel(text, panel);
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(true);
            if (item.kind == P::Heading) {
                QFont f = l->font();
                f.setBold(true);
                f.setPointSizeF(f.pointSizeF() * 1.2);
                l->setFont(f);
            }
            layout->addWidget(l);
            break;
        }
        case P::SpaceLabel:
            // The tables contain one SpaceLabel, on encryption step index 1, so Lbl_UseableSpace
            // is that label.
            Lbl_UseableSpace = new QLabel(panel);
            Lbl_UseableSpace->setObjectName(QStringLiteral("Lbl_UseableSpace"));
            Lbl_UseableSpace->setTextFormat(Qt::PlainText);
            layout->addWidget(Lbl_UseableSpace);
            break;
        case P::Button: {
            const QString objectName = QLatin1String(item.name);
            if (objectName.startsWith(QLatin1String("Opt_Choice"))) {
                // The radio's index comes from its name: a name ending in "(1)" gives decryption,
                // anything else gives encryption.
                const int i = objectName.endsWith(QLatin1String("(1)")) ? 1 : 0;
                auto* o = new QRadioButton(text, panel);
                o->setObjectName(objectName);
                Opt_Choice[size_t(i)] = o;
                layout->addWidget(o);
                break;
            }
            auto* b = new QPushButton(text, panel);
            b->setObjectName(objectName);
            // Step buttons do not take Enter, which stays with the default Next button.
            b->setAutoDefault(false);
            b->setMinimumWidth(180);
            // A button name missing from the table gets a button with no connection.
            if (const Handler h = handlers.value(objectName))
                connect(b, &QPushButton::clicked, this, h);
            layout->addWidget(b, 0, Qt::AlignLeft);
            break;
        }
        }
    }
    layout->addStretch(1);
    // Only the selection panel has the radios, and encryption is checked there by default.
    if (Opt_Choice[0] && process < 0)
        Opt_Choice[0]->setChecked(true);
    return panel;
}

QWidget* Frm_Wizard::currentPanel() const
{
    if (StepIndex == 0)
        return Pic_StepsA;
    // Steps 1..StepCount map to panel index StepIndex-1 of the list for the chosen process.
    return ProcessKind == 0 ? Pic_StepsB[size_t(StepIndex - 1)] : Pic_StepsC[size_t(StepIndex - 1)];
}

void Frm_Wizard::ResetWizard()
{
    // StepCount is left as it is here; Cmd_Next_Click sets it again when leaving the selection.
    StepIndex = 0;
    ProcessKind = 0;
    StepTitle = QStringLiteral("Process Selection");
    HideStepPanels();
    Pic_StepsA->setVisible(true);
    Cmd_Finish->setEnabled(false);
    Cmd_Previous->setEnabled(false);
    Cmd_Next->setEnabled(true);
    SetWizardCaption();
}

void Frm_Wizard::HideStepPanels()
{
    Pic_StepsA->setVisible(false);
    for (QWidget* p : Pic_StepsB)
        p->setVisible(false);
    for (QWidget* p : Pic_StepsC)
        p->setVisible(false);
}

void Frm_Wizard::SetWizardCaption()
{
    if (StepIndex == 0)
        setWindowTitle(QStringLiteral("Tarvelon Wizard - ") + StepTitle);
    else
        setWindowTitle(
            QStringLiteral("Tarvelon Wizard - Step %1 out of %2 - ").arg(StepIndex).arg(StepCount) +
            StepTitle);
}

bool Frm_Wizard::NextCondition() const
{
    // The selection panel has no rule, and Next is enabled there by ResetWizard instead.
    if (!m_host || StepIndex < 1)
        return false;
    const StepRule& rule =
        ProcessKind == 0 ? kEncryptionSteps[StepIndex - 1] : kDecryptionSteps[StepIndex - 1];
    switch (rule.next) {
    case Cond::KeyImage:
        return !m_host->imagePath(0).isEmpty();
    case Cond::EncImage:
        return !m_host->imagePath(1).isEmpty();
    case Cond::Calculated:
        return m_host->calculated();
    case Cond::Rows:
        // Content in either of the host's two lists is enough.
        return m_host->contentsRows(0) > 0 || m_host->contentsRows(1) > 0;
    case Cond::Encrypted:
        return m_host->encrypted();
    case Cond::Decrypted:
        return m_host->decrypted();
    case Cond::Always:
        return true;
    case Cond::Never:
        return false;
    }
    return false;
}

void Frm_Wizard::EnterWizardStep()
{
    const StepRule& rule =
        ProcessKind == 0 ? kEncryptionSteps[StepIndex - 1] : kDecryptionSteps[StepIndex - 1];
    currentPanel()->setVisible(true);
    StepTitle = QString::fromLatin1(rule.title);
    // Next is checked again on entering, so a condition that is already met, such as a key image
    // that is already loaded, lets the user go straight on.
    Cmd_Next->setEnabled(NextCondition());
    // Finish is only ever turned on here. It stays enabled when going back, until ResetWizard
    // disables it.
    if (rule.finish)
        Cmd_Finish->setEnabled(true);
}

void Frm_Wizard::Cmd_Next_Click()
{
    // Next stops at the last step. The StepIndex > 0 test is there because StepCount is only set
    // once the process is chosen.
    if (m_running || (StepIndex > 0 && StepIndex >= StepCount))
        return;
    HideStepPanels();
    Cmd_Previous->setEnabled(true);
    if (StepIndex == 0) {
        // The radio choice is read only when leaving the selection; after that the process is
        // fixed until the wizard returns to step 0.
        ProcessKind = Opt_Choice[1]->isChecked() ? 1 : 0;
        StepCount = ProcessKind == 0 ? 7 : 5;
    }
    ++StepIndex;
    EnterWizardStep();
    SetWizardCaption();
}

void Frm_Wizard::Cmd_Previous_Click()
{
    if (m_running || StepIndex == 0)
        return;
    HideStepPanels();
    Cmd_Previous->setEnabled(true);
    --StepIndex;
    if (StepIndex == 0) {
        // ResetWizard shows the selection panel again and disables Previous and Finish.
        ResetWizard();
        return;
    }
    EnterWizardStep();
    SetWizardCaption();
}

void Frm_Wizard::setStepRunning(bool running)
{
    // The count lets calls nest: the body is enabled again only when every call has ended.
    m_running += running ? 1 : -1;
    m_body->setEnabled(m_running == 0);
}

void Frm_Wizard::ReturnAnchor()
{
    // Only encryption step 3, Add Contents, is checked again here, because its Rows condition
    // depends on the content lists.
    if (ProcessKind == 0 && StepIndex == 3)
        Cmd_Next->setEnabled(NextCondition());
}

// --- Step buttons --------------------------------------------------------------------------

void Frm_Wizard::Cmd_LoadKeyImg_Click()
{
    if (!m_host || m_host->isBusy())
        return;
    WizardStepScope scope(this);
    m_host->loadKeyImage();
    // The key image's presence alone decides Next, matching step 1's KeyImage rule.
    if (scope.alive())
        Cmd_Next->setEnabled(!m_host->imagePath(0).isEmpty());
}

namespace {

// The wizard waits for an owned window without holding the event loop: its controls come back
// when the window has gone.
void waitForWindow(Frm_Wizard* w, QWidget* window)
{
    // A null window holds nothing, so the controls stay usable.
    if (!window)
        return;
    w->setStepRunning(true);
    // The connection is tied to the wizard as context, so it is dropped if the wizard is deleted
    // before the window.
    QObject::connect(window, &QObject::destroyed, w, [w] { w->setStepRunning(false); });
}

} // namespace

void Frm_Wizard::Cmd_OpenImgConv_Click()
{
    if (m_host)
        waitForWindow(this, m_host->openImageConverter(this));
}

void Frm_Wizard::Cmd_StegosysOpts_Click()
{
    if (m_host)
        waitForWindow(this, m_host->openSteganographyOptions(this));
}

void Frm_Wizard::Cmd_CalculateSpace_Click()
{
    if (!m_host || m_host->isBusy())
        return;
    WizardStepScope scope(this);
    // The wizard is hidden so the main window is in front while the space is calculated.
    hide();
    QWidget* main = m_host->mainWindow();
    main->raise();
    main->activateWindow();
    m_host->calculateSpace();
    if (!scope.alive())
        return;
    show();
    if (m_host->calculated()) {
        // For example, a space of 1234567 is shown in the thousands format that FormatThousands
        // produces.
        Lbl_UseableSpace->setText(QStringLiteral("Calculated Useable Space: ") +
                                  FormatThousands(m_host->useableSpace()));
        Cmd_Next->setEnabled(true);
    } else {
        Lbl_UseableSpace->clear();
        Cmd_Next->setEnabled(false);
    }
}

namespace {

// Options overridden for one call. Afterwards every field is as it was before, except those
// the call itself changed (an "Always", a "Do not show this message again.", a configuration
// file loaded): those keep the call's value, and the file is written when anything differs.
template <class Override, class Call> void withOptionsForOneCall(Override set, Call call)
{
    // before is restored for fields the call did not touch; during is the state the call started
    // from, which lets changes made by the call be told apart.
    const ProgramOptions before = Opts;
    set(Opts);
    const ProgramOptions during = Opts;
    call();
    Opts = KeepChangedOptions(before, during, Opts);
    if (!(Opts == before))
        SaveOptionsOrSay();
}

} // namespace

// The main window for the length of one encryption or decryption: the user sees the work (and
// may abort it) there.
void Frm_Wizard::RunOnMainWindow(bool decrypt)
{
    if (!m_host || m_host->isBusy())
        return;
    // The host is kept in a local so the calls below do not go through a wizard that may have been
    // destroyed.
    WizardHost* host = m_host;
    WizardStepScope scope(this);
    hide();
    QWidget* main = host->mainWindow();
    // The constructor disabled the main window; it is enabled only for this call and disabled
    // again afterwards.
    main->setEnabled(true);
    main->raise();
    main->activateWindow();
    // Pending events run so the hide and raise take effect before the work starts.
    QCoreApplication::processEvents();
    if (scope.alive()) {
        if (decrypt)
            host->decrypt();
        else
            host->encrypt();
    }
    if (!scope.alive())
        return;
    // The main window is disabled again, as it is for the rest of the wizard's life.
    main->setEnabled(false);
    show();
    raise();
    const bool done = decrypt ? host->decrypted() : host->encrypted();
    if (done)
        prompter().message(host->statusText(), MsgIcon::Information, MsgButtons::Ok, programTitle());
    // The message waits with events running: the wizard may have been closed meanwhile.
    if (scope.alive())
        Cmd_Next->setEnabled(done);
}

void Frm_Wizard::Cmd_Encrypt_Click()
{
    RunOnMainWindow(false);
}

void Frm_Wizard::Cmd_Decrypt_Click()
{
    RunOnMainWindow(true);
}

void Frm_Wizard::Cmd_SaveEncImg_Click()
{
    RunEncImageStep(true);
}

void Frm_Wizard::Cmd_SaveSession_Click()
{
    if (!m_host || m_host->isBusy())
        return;
    WizardStepScope scope(this);
    // Next is not re-evaluated here because the Save Session rule is Always.
    m_host->saveSession();
}

void Frm_Wizard::Cmd_LoadEncImg_Click()
{
    RunEncImageStep(false);
}

// Saving or loading the encrypted image: the user is asked about its configuration file even
// where the options say otherwise; Next follows whether an encrypted image is there afterwards.
void Frm_Wizard::RunEncImageStep(bool save)
{
    if (!m_host || m_host->isBusy())
        return;
    WizardStepScope scope(this);
    WizardHost* host = m_host;
    withOptionsForOneCall(
        [save](ProgramOptions& o) {
            if (save) {
                o.PromptAutoSaveCfgEI = true;
                o.ASaveOptEI = false;
            } else {
                o.PromptAutoLoadCfgEI = true;
                o.ALoadOptEI = false;
            }
        },
        [host, save] { save ? host->saveEncryptedImage() : host->loadEncryptedImage(); });
    if (scope.alive())
        Cmd_Next->setEnabled(!m_host->imagePath(1).isEmpty());
}

void Frm_Wizard::Cmd_ManageContents_Click()
{
    RunAnchorSequence(0);
}

void Frm_Wizard::Cmd_ExtractConts_Click()
{
    RunAnchorSequence(1);
}

void Frm_Wizard::Cmd_Restart_Click()
{
    if (!m_host || m_host->isBusy())
        return;
    WizardStepScope scope(this);
    // Nothing unsaved is thrown away without the New Session questions; a Cancel there keeps
    // the wizard where it is.
    if (!m_host->newSession() || !scope.alive())
        return;
    ResetWizard();
}

void Frm_Wizard::RunAnchorSequence(int list)
{
    // Only one anchor sequence runs at a time.
    if (!m_host || m_host->isBusy() || Frm_WizardAnchor::isOpen())
        return;
    // List 0 is used from Add Contents and list 1 from Extract Contents.
    Frm_WizardAnchor::RunSequence(this, list);
}

// --- Closing -------------------------------------------------------------------------------

void Frm_Wizard::reject()
{
    close();
}

void Frm_Wizard::closeEvent(QCloseEvent* e)
{
    // A step's call is still running inside this window's handler.
    if (m_running > 0) {
        e->ignore();
        return;
    }
    Unload();
    // Not the dialog's own handler: it would reject(), which closes again.
    e->accept();
}

void Frm_Wizard::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // An open anchor is told that the wizard is gone.
    if (Frm_WizardAnchor* anchor = Frm_WizardAnchor::current())
        anchor->detachWizard();
    // Without a host there is no main window to give back.
    if (!m_host)
        return;
    if (QWidget* main = m_host->mainWindow()) {
        main->setEnabled(true);
        main->raise();
        main->activateWindow();
    }
}

} // namespace tvl
