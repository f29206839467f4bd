#pragma once

// The views of a message's tool parts: a header with the tool's symbol and title (shimmering
// while the call is prepared, a check or a cross when it ended), and while the call waits for
// its input, the pending request's description and the way to answer it.

#include "chat-protocol/message/Parts.h"
#include "chat-ui/message/PartView.h"
#include "chat-ui/tools/ToolControls.h"
#include "chat-ui/tools/ToolViewEnvironment.h"

#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace vx::chatui {

// How a tool is shown: its symbol and title. Unknown tools (the server's own, the window
// tools) get "hammer" and their name as it is.
struct ToolPresentation {
    QString symbol;
    QString title;
};
ToolPresentation toolPresentation(const QString& toolName);

// The frame every tool part view shares.
class ToolPartContainer : public PartView {
    Q_OBJECT
public:
    ToolPartContainer(ToolPresentation presentation, QWidget* parent = nullptr);

    // Reads the tool name, call id, state and error text of a tool part; ignores other parts.
    void setPart(const MessagePart& part) override;

    const ToolPresentation& presentation() const { return presentation_; }
    const QString& toolCallId() const { return toolCallId_; }
    std::optional<ToolState> state() const { return state_; }
    // The status symbol shown ("checkmark.circle", "xmark.circle"), or "" for none.
    const QString& statusSymbol() const { return statusSymbol_; }
    bool isShimmering() const;

    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* statusLabel() const { return status_; }
    ToolText* descriptionText() const { return description_; }
    ToolText* errorText() const { return error_; }
    // The child view, which exists only while the part is input-available.
    QWidget* child() const { return child_; }

protected:
    // The line under the title while the part is input-available, from the pending request.
    virtual std::optional<QString> description() { return std::nullopt; }
    // Builds the child when the part becomes input-available.
    virtual QWidget* makeChild(QWidget* parent);
    // Brings the child up to date (after description()); false when it has nothing to show.
    virtual bool updateChild(QWidget* child);
    // Redraws what depends on the pending request: the description and the child.
    void refresh();

    bool event(QEvent* event) override;

private:
    void applyZoom();
    void applySymbols();
    void applyState();

    ToolPresentation presentation_;
    QString toolCallId_;
    std::optional<ToolState> state_;
    std::optional<QString> errorText_;
    QString statusSymbol_;
    bool shimmering_ = false;

    QVBoxLayout* layout_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* status_;
    ToolText* description_;
    ToolText* error_;
    QWidget* child_ = nullptr;
};

// A pending request as the approval menu offers it.
struct PendingApproval {
    const void* identity = nullptr; // the request (its continuation)
    std::optional<QString> description;
    ApprovalItem primary;      // "Allow": once
    QList<ApprovalItem> items; // the menu, "Deny" last
};

// A tool that asks through the "Allow" menu: the capture, search, listing and reading tools.
class ApprovalMenuToolView : public ToolPartContainer {
    Q_OBJECT
public:
    using ToolPartContainer::ToolPartContainer;
    // The "Allow" button while a request is pending and the part is input-available.
    AllowMenuButton* allowButton() const;

protected:
    // The pending request under the part's call id, or nothing.
    virtual std::optional<PendingApproval> pendingApproval() const = 0;

    std::optional<QString> description() override;
    QWidget* makeChild(QWidget* parent) override;
    bool updateChild(QWidget* child) override;

private:
    std::optional<PendingApproval> pending_;
};

class CaptureScreenView final : public ApprovalMenuToolView {
    Q_OBJECT
public:
    CaptureScreenView(ToolViewEnvironment environment, QWidget* parent = nullptr);

protected:
    std::optional<PendingApproval> pendingApproval() const override;

private:
    ToolViewEnvironment environment_;
};

class FindFilesView final : public ApprovalMenuToolView {
    Q_OBJECT
public:
    FindFilesView(ToolViewEnvironment environment, QWidget* parent = nullptr);

protected:
    std::optional<PendingApproval> pendingApproval() const override;

private:
    ToolViewEnvironment environment_;
};

class ListDirectoryView final : public ApprovalMenuToolView {
    Q_OBJECT
public:
    ListDirectoryView(ToolViewEnvironment environment, QWidget* parent = nullptr);

protected:
    std::optional<PendingApproval> pendingApproval() const override;

private:
    ToolViewEnvironment environment_;
};

class ReadFileView final : public ApprovalMenuToolView {
    Q_OBJECT
public:
    ReadFileView(ToolViewEnvironment environment, QWidget* parent = nullptr);

protected:
    std::optional<PendingApproval> pendingApproval() const override;

private:
    ToolViewEnvironment environment_;
};

// The edit tool: the found text and its replacement, "Deny" and "Apply Edit".
class ApplyElementPatchView final : public ToolPartContainer {
    Q_OBJECT
public:
    ApplyElementPatchView(ToolViewEnvironment environment, QWidget* parent = nullptr);

    // Present while an edit waits for the user and the part is input-available.
    DiffView* diffView() const;
    ApprovalView* approvalView() const;

protected:
    QWidget* makeChild(QWidget* parent) override;
    bool updateChild(QWidget* child) override;

private:
    ToolViewEnvironment environment_;
};

// The view of one tool part: the view its tool name calls for, replaced when a later part
// at its place names another tool.
class ToolPartView final : public PartView {
    Q_OBJECT
public:
    ToolPartView(ToolViewEnvironment environment, QWidget* parent = nullptr);
    void setPart(const MessagePart& part) override;
    ToolPartContainer* content() const { return content_; }

private:
    ToolViewEnvironment environment_;
    QString toolName_;
    ToolPartContainer* content_ = nullptr;
};

// The container for a tool, by its name: the five tools with their own view, else the plain
// container.
ToolPartContainer* makeToolPartContainer(const QString& toolName, const ToolViewEnvironment& environment,
                                         QWidget* parent = nullptr);

// Makes a ToolPartView for tool and dynamic-tool parts, nullptr for every other part.
PartViewMaker toolPartViewMaker(ToolViewEnvironment environment);

} // namespace vx::chatui
