#pragma once

#include <QSet>
#include <QString>

namespace vx {

class Preferences;

// A set of strings stored as an array of strings. A missing key or a value of another
// shape reads as the empty set; duplicates collapse.
QSet<QString> readStringSet(const Preferences& preferences, const QString& key);
void writeStringSet(Preferences& preferences, const QString& key, const QSet<QString>& values);

} // namespace vx
