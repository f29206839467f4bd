#include "chat/input/ConversationInput.h"

#include "context/xml/XmlPrettyPrinter.h"
#include "core/runtime/Scheduler.h"

#include <chrono>

namespace vx {

using Components::Schemas::DataChunk;
using Components::Schemas::DataPrefetchedOnScreenWindowContents;
using Components::Schemas::DataPrefetchedOnScreenWindowList;
using Components::Schemas::DataSelectionContextPreview;
using Part = API::ChatMessage::Part;

ConversationInput::ConversationInput(ConversationInputEnvironment environment, QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment))
    , attachments_(new UploadableAttachmentCollection(AttachmentPolicy::composer(), environment_.uploader, this))
{
}

void ConversationInput::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    Q_EMIT textChanged();
}

void ConversationInput::setSelectionContext(std::optional<SelectionContext> selection)
{
    selectionContext_ = std::move(selection);
    Q_EMIT selectionContextChanged();
}

bool ConversationInput::isEmpty() const
{
    if (!text_.trimmed().isEmpty())
        return false;
    const auto& members = attachments_->attachments();
    return std::none_of(members.begin(), members.end(),
                        [](const auto& member) { return member->status().kind == UploadStatus::Kind::uploaded; });
}

QString onScreenWindowsXml(const OnScreenWindows::DisplayMap& displays)
{
    const QString compact = xml::Element(QStringLiteral("screens"), {}, OnScreenWindows::screenNodes(displays)).xmlString();
    return xml::prettyPrinted(compact).value_or(compact);
}

namespace {

// Milliseconds since 1970, with their fraction.
double inputTimestamp(const Scheduler& clock)
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(clock.now().time_since_epoch()).count()) / 1000.0;
}

Part dataPart(DataChunk::Data data)
{
    return Part::data(Part::Data(QStringLiteral("data-"), std::nullopt, std::move(data)));
}

} // namespace

std::vector<Part> ConversationInput::makeParts() const
{
    std::vector<Part> parts;
    const auto collect = [this](bool includeElements) {
        return environment_.onScreenWindows ? environment_.onScreenWindows(includeElements) : OnScreenWindows::DisplayMap();
    };

    const QString list = onScreenWindowsXml(collect(false));
    parts.push_back(dataPart(DataPrefetchedOnScreenWindowList({list, inputTimestamp(*environment_.clock)})));
    const QString contents = onScreenWindowsXml(collect(true));
    parts.push_back(dataPart(DataPrefetchedOnScreenWindowContents({contents, inputTimestamp(*environment_.clock)})));

    if (selectionContext_) {
        parts.push_back(dataPart(selectionContext_->data));
        parts.push_back(dataPart(DataSelectionContextPreview({selectionContext_->preview})));
    }

    parts.push_back(Part::text(TextPart(SharedText(text_))));

    for (const auto& member : attachments_->attachments()) {
        const UploadStatus& status = member->status();
        if (status.kind != UploadStatus::Kind::uploaded)
            continue;
        parts.push_back(Part::file(FilePart(member->mimeType().value_or(QStringLiteral("application/octet-stream")),
                                            member->name(), status.url.toString(QUrl::FullyEncoded), std::nullopt)));
    }
    return parts;
}

} // namespace vx
