#pragma once

namespace tvl {

// The system sounds the program plays (the message-box icons and the completion sounds).
enum class Sound { Default, Asterisk, Exclamation, Critical, Question, Complete };

class SystemSound {
public:
    virtual ~SystemSound() = default;
    virtual void play(Sound s) = 0;
};

// Silent until the window layer installs the desktop player (and always silent in tests).
SystemSound& systemSound();
void setSystemSound(SystemSound* s); // not owned; nullptr restores silence

} // namespace tvl
