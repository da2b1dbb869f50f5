#pragma once

namespace tvl {

// A program reads a key with the keyboard map it knows when it handles the key, which may be a
// while after the key was sent: a key code borrowed for a character (and given back once the
// keys are read) must keep that character until then. The two routines below let the helper
// learn when the program that receives its keys has handled everything sent so far.

// In the receiving program: from now on, answers every question the helper asks through the
// X server (once per process; nothing without an X server).
void answerKeysReadQuestions();

// In the helper: asks through the X server and waits until a program that answers has handled
// every event sent before the question, at most timeoutMs. False on a timeout or without an X
// server.
bool awaitKeysRead(int timeoutMs);

} // namespace tvl
