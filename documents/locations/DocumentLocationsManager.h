#pragma once

#include "core/runtime/Error.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace vx {

class Preferences;

// The folders the user chose for document indexing, each with the outcome of its last check.
// Kept under "IndexingDirectories" in the preferences as standardized absolute paths; only
// folders that exist, lie below the home folder and have no hidden component are indexed.
// Checked when the manager is made and after every addition or removal. Observable; GUI
// thread.
class DocumentLocationsManager : public QObject {
    Q_OBJECT
public:
    class ValidationError : public Error {
    public:
        enum class Case { directoryDoesNotExist, outsideHomeDirectory, hasHiddenComponentsInPath };
        explicit ValidationError(Case errorCase);
        Case errorCase() const { return case_; }

    private:
        Case case_;
    };

    // `valid` goes with no error; otherwise `error` is the first rule the folder broke.
    struct Validation {
        bool valid = false;
        std::optional<ValidationError> error;
    };

    static const QString preferencesKey; // "IndexingDirectories"

    // Made on first use with the shared preferences and the user's home folder.
    static DocumentLocationsManager& shared();

    explicit DocumentLocationsManager(Preferences& preferences, QString homePath = QString(), QObject* parent = nullptr);

    // Every stored folder (standardized file URL) with its check.
    const QHash<QUrl, Validation>& directories() const { return directories_; }
    // The folders that passed, in no particular order.
    QList<QUrl> validDirectories() const;

    // Set semantics; both store the new list and check every folder again.
    void addDirectory(const QUrl& folder);
    void removeDirectory(const QUrl& folder);
    // Rebuilds `directories` from the stored list; always tells observers.
    void revalidate();

    // The stored folders; a missing or ill-typed value reads as none.
    QSet<QUrl> loadStoredDirectories() const;
    void storeDirectories(const QSet<QUrl>& folders);

    // The rules in order; nothing when the folder passes.
    std::optional<ValidationError> validate(const QUrl& folder) const;

Q_SIGNALS:
    void directoriesChanged();

private:
    Preferences& preferences_;
    const QString homePath_;
    QHash<QUrl, Validation> directories_;
};

} // namespace vx
