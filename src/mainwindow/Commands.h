#pragma once

#include <cstddef>

namespace tvl {

// The main window's commands that have a toolbar button, a state derived from the window's flags
// or a part in the operation lock. Each has one row in the command table (Frm_Main_Commands.cpp);
// the toolbar shows the buttons in this order.
enum class Command {
    NewSession,
    LoadSession,
    SaveSession,
    SaveSessionAs,
    LoadKeyImg,
    SaveEncImg,
    LoadEncImg,
    Encrypt,
    CalculateSpace,
    Decrypt,
    KeyImgProps,
    EncImgProps,
    StegoSysPreview,
    ImgConverter,
    StepWizard,
    Options,
    Count
};

inline constexpr std::size_t kCommandCount = std::size_t(Command::Count);

} // namespace tvl
