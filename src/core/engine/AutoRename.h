#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

namespace tvl {

// The name the "Auto Rename" choice gives a file whose name is already taken: the name is split
// at its first "." into stem and rest, and stem_n.rest (stem_n without a dot) is tried for
// n = 0, 1, 2, ... until taken() says no. notes.txt -> notes_0.txt, README -> README_0,
// a.tar.gz -> a_0.tar.gz. The contents lists and the unpacking of a container share it, so a
// name never lands on an earlier file of the same name.
QString AutoRename(const QString& name, const std::function<bool(const QString&)>& taken);

// The n-th candidate of AutoRename (n >= 0).
QString AutoRenameCandidate(const QString& name, qint64 n);

// AutoRename over a set of names that only grows, in linear time: a container can hold
// thousands of records of one name, and trying n = 0, 1, ... afresh for each would be
// quadratic. Every candidate below the number remembered for a name was taken when it was
// tried and stays taken, so starting from that number gives exactly AutoRename's result.
class AutoRenamer {
public:
    // Whether the name is already taken.
    bool contains(const QString& name) const { return m_taken.contains(name); }
    // Takes the name and returns it when it is free, else takes and returns the name AutoRename
    // gives it.
    QString claim(const QString& name);
    // The same, where a renamed candidate is also taken when alsoTaken says so (a name given
    // for the first time is given as it is); what alsoTaken calls taken must stay taken (files
    // written while the renamer is in use, for example).
    QString claim(const QString& name, const std::function<bool(const QString&)>& alsoTaken);
    // Takes the name as it is (a row that keeps its name even when another has it).
    void take(const QString& name) { m_taken.insert(name); }

private:
    QSet<QString> m_taken;
    QHash<QString, qint64> m_next;
};

} // namespace tvl
