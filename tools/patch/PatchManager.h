#pragma once

// Editing another application's text element with a search-and-replace patch: the patch
// format, the tolerant match inside the element's value, and the read-match-write of an edit.

#include "core/runtime/Error.h"
#include "platform/accessibility/Element.h"
#include "tools/patch/ParsedPatch.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vx {
class Accessibility;
class PrivacyModeStore;
class UIMonitor;
} // namespace vx

namespace vx::patch {

class PatchError : public Error {
public:
    enum class Kind { ApplicationFailed, ElementNotFound, ElementValueReadFailure, InvalidFormat, SearchBlockNotFound };

    explicit PatchError(Kind kind, const QString& cause = {});
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// The one block of a patch text. Throws PatchError (InvalidFormat).
ParsedPatch parse(const QString& patch);

// The patch matched against a value: `search` becomes the value's own text that matched
// (line ends of the value normalised to LF). Throws PatchError.
ParsedPatch matchPatch(const QString& value, const QString& patch);

// The value with every occurrence of `search` replaced (line ends normalised to LF).
// Occurrences are found as matchPatch finds them: canonically equivalent, whole graphemes.
QString replaceAll(const QString& value, const ParsedPatch& patch);

// Where the element of a key is found and how it is read and written.
struct ElementAccess {
    Accessibility* accessibility = nullptr;                                       // shared when empty
    std::function<std::optional<a11y::Element>(const QString&)> elementReference; // the UI monitor's when empty
    PrivacyModeStore* blacklist = nullptr;                                        // shared when empty
};

// Reads the element's value and matches the patch. Throws PatchError.
QCoro::Task<ParsedPatch> preparePatch(QString elementKey, QString patch, ElementAccess access = {});
// Reads the value again, matches again and writes the whole edited value. Throws PatchError;
// writes nothing when the patch no longer matches or changes nothing.
QCoro::Task<void> applyPatch(QString elementKey, QString patch, ElementAccess access = {});

} // namespace vx::patch
