#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// The tips of the day: element 0 holds the text before the first marker line (never shown),
// elements 1 to n the tips in file order. Loaded once per run.
extern QStringList DailyTips;

// The tips file of the program data folder ("daily tips.txt").
QString DailyTipsPath();

// Fills DailyTips from the tips file. A missing or empty file is reported with an exclamation
// box and leaves element 0 only; a read error is reported and keeps the tips read before it.
void LoadDailyTips();

// The marker rules on text already read (lines end with CR LF, LF or CR); the file routine
// uses it, tests feed it directly.
QStringList ParseDailyTips(const QByteArray& bytes);

// The index Next and Previous show after index among tips 1 to n (wrapping round).
int NextTipIndex(int index, int n);
int PrevTipIndex(int index, int n);

} // namespace tvl
