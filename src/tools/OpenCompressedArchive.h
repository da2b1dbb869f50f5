#pragma once

class QWidget;

namespace tvl {

// The main window's "Open Compressed Archive" command: the user picks an archive and a folder,
// is warned when the folder already holds files, and every member is extracted into that
// folder without its archive folders. owner (may be null) is kept disabled while extracting,
// since the extraction lets window events through.
void OpenCompressedArchive(QWidget* owner);

} // namespace tvl
