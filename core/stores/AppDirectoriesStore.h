#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace vx {

class Preferences;

// The folders searched for installed applications: a fixed list of desktop-entry folders
// plus the folders the user added (preference "app_directories"). Nothing is cached: every
// read goes to the preferences store, every assignment straight back to it and notifies.
class AppDirectoriesStore : public QObject {
    Q_OBJECT
public:
    explicit AppDirectoriesStore(Preferences& preferences, QObject* parent = nullptr);

    static AppDirectoriesStore& shared();

    // Tildes are kept as written; the store never expands them.
    const QSet<QString>& builtInList() const { return builtInList_; }

    QSet<QString> userDirectories() const;
    void setUserDirectories(const QSet<QString>& directories);
    // Ignores an empty path; otherwise rewrites the set and notifies, even when unchanged.
    void add(const QString& path);

Q_SIGNALS:
    void userDirectoriesChanged();

private:
    Preferences& preferences_;
    const QSet<QString> builtInList_;
};

} // namespace vx
