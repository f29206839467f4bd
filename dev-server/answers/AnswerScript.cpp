#include "dev-server/answers/AnswerScript.h"

#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace vx::devserver {
namespace {

// The first path written in the text: a word starting with "/" or "~".
QString pathIn(const QString& text, const QString& fallback)
{
    static const QRegularExpression path(QStringLiteral(R"((?:^|\s)([~/][^\s"']*))"));
    const auto match = path.match(text);
    if (!match.hasMatch())
        return fallback;
    QString found = match.captured(1);
    while (found.size() > 1
           && (found.endsWith(QLatin1Char('.')) || found.endsWith(QLatin1Char(',')) || found.endsWith(QLatin1Char('?'))))
        found.chop(1);
    return found;
}

// The texts in double quotes, in order.
QStringList quotedIn(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral(R"x("([^"]*)")x"));
    QStringList found;
    for (auto it = quoted.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(1));
    return found;
}

// The key of the selection context's element: an object of type "data-selectionContext"
// holding a "key" string, itself or in its "data".
std::optional<QString> selectionKeyIn(const nlohmann::json& value)
{
    if (value.is_object()) {
        if (value.value("type", std::string()) == "data-selectionContext") {
            for (const nlohmann::json* candidate : {&value, value.contains("data") ? &value["data"] : nullptr}) {
                if (candidate && candidate->is_object() && candidate->contains("key") && (*candidate)["key"].is_string())
                    return QString::fromStdString((*candidate)["key"].get<std::string>());
            }
        }
        for (const auto& [name, member] : value.items()) {
            if (auto found = selectionKeyIn(member))
                return found;
        }
    } else if (value.is_array()) {
        for (const auto& member : value) {
            if (auto found = selectionKeyIn(member))
                return found;
        }
    }
    return std::nullopt;
}

// The key of the element the message's context names: the selection context's element, else
// an "elementKey" member anywhere in the JSON, else a key="..." attribute of its XML.
QString elementKeyIn(const nlohmann::json& message)
{
    if (auto key = selectionKeyIn(message))
        return *key;
    const QString dumped = QString::fromStdString(message.dump());
    static const QRegularExpression member(QStringLiteral(R"x("elementKey"\s*:\s*"([^"\\]+)")x"));
    static const QRegularExpression attribute(QStringLiteral(R"x(\bkey=\\"([^"\\]+)\\")x"));
    for (const QRegularExpression* pattern : {&member, &attribute}) {
        if (const auto match = pattern->match(dumped); match.hasMatch())
            return match.captured(1);
    }
    return QStringLiteral("focused");
}

QStringList namesIn(const nlohmann::json& items, const char* key)
{
    QStringList names;
    if (!items.is_array())
        return names;
    for (const auto& item : items) {
        if (item.is_object() && item.contains(key) && item[key].is_string())
            names.append(QString::fromStdString(item[key].get<std::string>()));
    }
    return names;
}

QString listed(const QStringList& names)
{
    if (names.isEmpty())
        return QStringLiteral("nothing");
    constexpr int shown = 10;
    QString text = names.mid(0, shown).join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" and %1 more").arg(names.size() - shown);
    return text;
}

// The names of the message's file parts ("filename", else the last segment of "url").
QStringList fileNamesOf(const nlohmann::json& message)
{
    QStringList names;
    if (!message.is_object() || !message.contains("parts") || !message["parts"].is_array())
        return names;
    for (const auto& part : message["parts"]) {
        if (!part.is_object() || part.value("type", std::string()) != "file")
            continue;
        const std::string name = part.value("filename", std::string());
        names.append(!name.empty() ? QString::fromStdString(name)
                                   : QUrl(QString::fromStdString(part.value("url", std::string()))).fileName());
    }
    return names;
}

} // namespace

QString userTextOf(const nlohmann::json& message)
{
    QStringList texts;
    if (message.is_object() && message.contains("parts") && message["parts"].is_array()) {
        for (const auto& part : message["parts"]) {
            if (part.is_object() && part.value("type", std::string()) == "text" && part.contains("text")
                && part["text"].is_string())
                texts.append(QString::fromStdString(part["text"].get<std::string>()));
        }
    }
    return texts.join(QStringLiteral("\n\n"));
}

AnswerPlan planAnswer(const nlohmann::json& message)
{
    const QString text = userTextOf(message);
    const QString lower = text.toLower();
    const auto has = [&](const char* words) { return lower.contains(QLatin1String(words)); };

    AnswerPlan plan;
    plan.reasoning = QStringLiteral("The development server reads the message and follows its script.");
    ToolCallPlan call;
    if (has("search documents") || has("search my documents")) {
        call = {QStringLiteral("searchDocuments"), nullptr, true};
    } else if (has("window contents")) {
        call = {QStringLiteral("getOnScreenWindowContents"), {{"allWindows", true}}, false};
    } else if (has("windows")) {
        call = {QStringLiteral("getOnScreenWindowList"), nlohmann::json::object(), false};
    } else if (has("screenshot")) {
        call = {QStringLiteral("captureScreen"), {{"allScreens", true}}, false};
    } else if (has("find files")) {
        const QStringList quoted = quotedIn(text);
        call = {QStringLiteral("findFiles"),
                {{"directory", pathIn(text, QStringLiteral("~")).toStdString()},
                 {"pattern", (quoted.isEmpty() ? QStringLiteral("*") : quoted.first()).toStdString()},
                 {"maxResults", 20}},
                false};
    } else if (has("list a folder") || has("list folder") || has("list the folder")) {
        call = {QStringLiteral("listDirectory"), {{"path", pathIn(text, QStringLiteral("~")).toStdString()}}, false};
    } else if (has("read a file") || has("read file") || has("read the file")) {
        call = {QStringLiteral("readFile"), {{"path", pathIn(text, QStringLiteral("~/notes.txt")).toStdString()}}, false};
    } else if (has("edit the focused field")) {
        const QStringList quoted = quotedIn(text);
        const QString search = quoted.value(0);
        const QString replace = quoted.value(1);
        const QString patch = QStringLiteral("<<<<<<< SEARCH\n%1\n=======\n%2\n>>>>>>> REPLACE").arg(search, replace);
        call = {QStringLiteral("applyElementPatch"),
                {{"elementKey", elementKeyIn(message).toStdString()}, {"patch", patch.toStdString()}},
                false};
    }

    if (call.toolName.isEmpty()) {
        plan.opening =
            text.isEmpty()
                ? QStringLiteral("This is the development server. Your message had no text.")
                : QStringLiteral("This is the development server. You wrote: \"%1\". It answers by script; "
                                 "ask about windows, window contents, a screenshot, to find files, list a folder, "
                                 "read a file, edit the focused field or search documents to see a tool call.")
                      .arg(text.simplified().left(200));
        const QStringList files = fileNamesOf(message);
        if (!files.isEmpty())
            plan.opening += QStringLiteral(" You attached %1.").arg(listed(files));
        return plan;
    }
    plan.opening = QStringLiteral("Let me use %1 for that.").arg(call.toolName);
    plan.toolCall = std::move(call);
    return plan;
}

QString textAfterToolOutput(const QString& toolName, const nlohmann::json& toolOutput)
{
    if (toolOutput.contains("errorText") && toolOutput["errorText"].is_string())
        return QStringLiteral("The tool %1 failed: %2")
            .arg(toolName, QString::fromStdString(toolOutput["errorText"].get<std::string>()));
    const nlohmann::json output = toolOutput.value("output", nlohmann::json::object());
    if (toolName == QLatin1String("getOnScreenWindowList") || toolName == QLatin1String("getOnScreenWindowContents")) {
        const QString xml = QString::fromStdString(output.value("result", std::string()));
        static const QRegularExpression named(QStringLiteral(R"(\b(?:title|name)="([^"]*)\")"));
        QStringList names;
        for (auto it = named.globalMatch(xml); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
        return toolName == QLatin1String("getOnScreenWindowList")
                   ? QStringLiteral("I can see these windows: %1.").arg(listed(names))
                   : QStringLiteral("The windows hold %1 characters of content, naming %2.")
                         .arg(xml.size())
                         .arg(listed(names));
    }
    if (toolName == QLatin1String("readFile"))
        return QStringLiteral("I have read the file; it was uploaded to %1.")
            .arg(QString::fromStdString(output.value("url", std::string())));
    if (toolName == QLatin1String("listDirectory"))
        return QStringLiteral("The folder holds %1.").arg(listed(namesIn(output.value("items", nlohmann::json()), "name")));
    if (toolName == QLatin1String("findFiles"))
        return QStringLiteral("I found %1.").arg(listed(namesIn(output.value("files", nlohmann::json()), "name")));
    if (toolName == QLatin1String("captureScreen")) {
        const auto result = output.value("result", nlohmann::json::array());
        return QStringLiteral("I received %1 captured image(s).").arg(result.is_array() ? result.size() : 0);
    }
    if (toolName == QLatin1String("applyElementPatch"))
        return QStringLiteral("The edit was applied.");
    return QStringLiteral("The tool %1 answered.").arg(toolName);
}

QString textAfterDocumentSearch(const nlohmann::json& results)
{
    if (!results.is_array() || results.empty())
        return QStringLiteral("No uploaded document matched.");
    QStringList found;
    for (const auto& result : results)
        found.append(QStringLiteral("%1 (%2)").arg(QString::fromStdString(result.value("filePath", std::string())),
                                                   QString::fromStdString(result.value("chunkId", std::string()))));
    return QStringLiteral("The closest passages are in %1.").arg(found.join(QStringLiteral(", ")));
}

QStringList streamedPieces(const QString& text)
{
    static const QRegularExpression word(QStringLiteral(R"(\S+\s*|\s+)"));
    QStringList pieces;
    for (auto it = word.globalMatch(text); it.hasNext();)
        pieces.append(it.next().captured(0));
    return pieces;
}

} // namespace vx::devserver
