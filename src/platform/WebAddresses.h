#pragma once

#include <QString>

namespace tvl {

// The web addresses the program opens or asks, settings of the settings store (group "Web") so
// that a packager or a user can point them elsewhere. Only https is taken (plain http only to
// this computer); any other value falls back to the default.

// The maker's web server: the update page is asked there and the About box links to it.
// Key "Web/UpdateServer"; no trailing "/".
QString makerAddress();
// The page of the speech engine that the About box credits. Key "Web/SpeechEngine".
QString speechEngineAddress();

// No maker's site is published yet: the reserved .invalid name never resolves, so the check
// fails plainly ("Error navigating!") until a packager or user sets the real server.
inline constexpr char DefaultMakerAddress[] = "https://www.tarvelon.invalid";
inline constexpr char DefaultSpeechEngineAddress[] = "https://github.com/espeak-ng/espeak-ng";

// Whether a text is an address the program may use: https with a host, or http to this
// computer (localhost, 127.0.0.1, ::1).
bool isAcceptedWebAddress(const QString& address);

} // namespace tvl
