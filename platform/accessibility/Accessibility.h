#pragma once

#include "platform/accessibility/Element.h"
#include "platform/accessibility/Observer.h"
#include "platform/accessibility/Value.h"
#include "platform/accessibility/RunningApplication.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace vx {

// The accessibility interface of the desktop: the elements of other applications, their
// attributes, notifications about them, and the processes behind them. Attributes have names
// of our own ("role", "selectedText"); notifications, roles and subroles carry the product's
// names ("AXValueChanged", "AXButton"). Failures are a11y::ErrorCode codes. Requests are
// asynchronous and never block the calling thread; they may be made
// from the GUI thread or any actor, concurrently.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // The desktop's accessibility bus (AT-SPI2), made on first use unless a test installed
    // another one before.
    static Accessibility& shared();
    // Replaces the shared instance (tests). Must happen before the first use of shared().
    static void installShared(Accessibility* accessibility);

    // Whether this process may read other applications' elements. With `prompt`, asks the
    // desktop to turn accessibility on first.
    virtual QCoro::Task<bool> isProcessTrusted(bool prompt) = 0;

    // The element of the application run by a process.
    virtual QCoro::Task<a11y::Result<a11y::Element>> applicationElement(qint32 processIdentifier) = 0;

    // One attribute. NoValue and AttributeUnsupported when the element has none.
    virtual QCoro::Task<a11y::Result<a11y::Value>> copyAttributeValue(a11y::Element element, QString attribute) = 0;
    // Several attributes of one element in one request, answered in the order asked. An
    // attribute that cannot be read holds its error code as an error value; the request as
    // a whole fails when the element cannot be read at all.
    virtual QCoro::Task<a11y::Result<QList<a11y::Value>>> copyMultipleAttributeValues(a11y::Element element,
                                                                                      QStringList attributes) = 0;

    // Lets reads of the elements under `root` answer from one snapshot of its application's
    // tree, taken now, for as long as the returned object lives (one traversal): what the
    // snapshot lacks is still read live, and what a read learns of another element (a child's
    // state) is not asked again. Nothing where the backend keeps no such snapshot.
    virtual QCoro::Task<std::shared_ptr<const void>> snapshotTree(a11y::Element root);
    // Replaces the whole text of an editable text element. Success, or the code it failed
    // with: AttributeUnsupported when the element offers no editable text (password fields
    // never do), CannotComplete when the application refuses the change.
    virtual QCoro::Task<a11y::ErrorCode> setTextValue(a11y::Element element, QString text) = 0;

    // The process that owns an element.
    virtual QCoro::Task<a11y::Result<qint32>> processIdentifier(a11y::Element element) = 0;
    // The window server's number of the window an element belongs to.
    virtual QCoro::Task<a11y::Result<quint32>> windowNumber(a11y::Element element) = 0;

    // An observer of one application's notifications.
    virtual QCoro::Task<a11y::Result<std::shared_ptr<a11y::Observer>>> createObserver(qint32 processIdentifier,
                                                                                      a11y::Observer::Callback callback) = 0;

    // When a process started, in microseconds since the Unix epoch; identifies that run of
    // the process. Throws PosixError when the process cannot be read.
    virtual quint64 processStartTime(qint32 processIdentifier) = 0;
    // The application a process runs; nothing when no such process exists.
    virtual QCoro::Task<std::optional<RunningApplication>> runningApplication(qint32 processIdentifier) = 0;
};

} // namespace vx
