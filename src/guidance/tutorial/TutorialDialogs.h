#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// The helper commands that answer the dialogs the lessons open. Offsets count from the dialog's
// outer edges, as the helper reads them.

// Types the folder, moves there, types the file name and presses the default button.
inline QStringList FileDialogCommands(const QString& caption, const QString& folder, const QString& file,
                                      int moveDelay, int moveStep, int fileWaitMs = 500)
{
    const QString d = QString::number(moveDelay) + QLatin1Char('_') + QString::number(moveStep);
    return {QStringLiteral("k_1_%1_0_0_%2_1_5_200").arg(caption, folder),
            QStringLiteral("k_1_%1_0_0_{enter}_1_5_500").arg(caption),
            QStringLiteral("k_1_%1_0_0_%2_1_5_%3").arg(caption, file).arg(fileWaitMs),
            QStringLiteral("m_1_%1_-40_-50_mm_%2_2200").arg(caption, d),
            QStringLiteral("m_1_%1_-40_-50_lc_%2_2200").arg(caption, d)};
}

// Opens the folder in "Add File(s) in Contents" and drags a frame over the sample files.
inline QStringList AddContentsCommands(const QString& folder, int moveDelay, int moveStep)
{
    const QString c = QStringLiteral("Add File(s) in Contents");
    const QString d = QString::number(moveDelay) + QLatin1Char('_') + QString::number(moveStep);
    return {QStringLiteral("k_1_%1_0_0_%2_1_5_200").arg(c, folder), QStringLiteral("k_1_%1_0_0_{enter}_1_5_500").arg(c),
            QStringLiteral("m_1_%1_280_190_ld_%2_2200_110_65").arg(c, d),
            QStringLiteral("m_1_%1_-40_-50_mm_%2_2200").arg(c, d), QStringLiteral("m_1_%1_-40_-50_lc_%2_2200").arg(c, d)};
}

// Moves onto the OK button of "Browse For Folder" and clicks it.
inline QStringList BrowseForFolderOkCommands(int moveDelay, int moveStep)
{
    const QString d = QString::number(moveDelay) + QLatin1Char('_') + QString::number(moveStep);
    return {QStringLiteral("m_1_Browse For Folder_-140_-25_mm_%1_900").arg(d),
            QStringLiteral("m_1_Browse For Folder_-140_-25_lc_%1_3000").arg(d)};
}

// Moves onto the calculation question and presses its "Calculate Now" button by its access key.
inline QStringList CalculatePromptCommands()
{
    return {QStringLiteral("m_1_Tarvelon_50_50_mm_1_5_200"), QStringLiteral("k_1_Tarvelon_50_50_%C_1_5_500")};
}

} // namespace tvl
