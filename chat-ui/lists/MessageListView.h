#pragma once

// The messages of one conversation in a scrolling column. Rows are built only near the visible
// area; the height of every row is remembered per message and width, and a row measured above
// the view moves the scroll position with it so that nothing in view jumps. A row belongs to a
// message id (and, for messages sharing an id, to its occurrence), so an answer keeps its row,
// and the state of its views, when it moves from the stream into the history.
//
// Snapshots of a message on show are shown once per display frame, the newest of each frame,
// and a zoom lays out what is in view at once and the views built beyond it in the frame
// after. Nothing here paints synchronously: Qt paints what changed after the frame.
//
// CoreMessageListView is the list of the windowed chat; FloatingMessageListView wraps it for
// the floating panel, without scroll bars and with a fade over the upper part of the list
// while the user is at the bottom.

#include "api/schemas/ChatMessageTypes.h"
#include "chat-ui/common/Transition.h"
#include "chat-ui/message/PartView.h"
#include "core/runtime/Timer.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vx {
class ChatViewModel;
}

namespace vx::chatui {

class BouncingDotsView;
class MessageView;

class CoreMessageListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Message = API::ChatMessage;

    // Shows `model`'s messages and whether its reply is loading, following its changes. The
    // makers draw the part kinds that the message view does not draw itself.
    CoreMessageListView(std::shared_ptr<ChatViewModel> model, std::vector<PartViewMaker> makers, QWidget* parent = nullptr,
                        Scheduler& scheduler = systemScheduler());
    // Shows what the host passes with setMessages and setLoadingResponse.
    explicit CoreMessageListView(std::vector<PartViewMaker> makers, QWidget* parent = nullptr,
                                 Scheduler& scheduler = systemScheduler());
    ~CoreMessageListView() override;

    const std::shared_ptr<ChatViewModel>& viewModel() const { return model_; }

    // The messages in conversation order (history, pending message, answer).
    void setMessages(std::vector<Message> messages);
    const std::vector<Message>& messages() const { return messages_; }
    // A newer snapshot of a message on show (the streamed answer): only its row is touched,
    // at the next display frame (at once after a quiet frame). A message that is not on show
    // is ignored.
    void updateMessage(const Message& message);
    void setLoadingResponse(bool loading);
    bool isLoadingResponse() const { return loading_; }

    // Content below the messages, as wide as the list (null for none). The list owns it.
    void setBottomSlot(QWidget* slot);
    QWidget* bottomSlot() const { return bottomSlot_; }
    // Room left under the content when scrolled to the end.
    void setBottomContentMargin(int margin);
    // Where the host's window colour is all that shows behind the list: the list fills its
    // view with it, so scrolling copies what is on screen and paints only the band that comes
    // into view. Without it (the default) the host's background shows through.
    void fillWithWindowColour();

    // The id of the message row at the top of the view, absent when there are no rows.
    std::optional<QString> scrolledId() const;
    int scrollOffset() const;
    int maximumScrollOffset() const;
    int contentHeight() const { return contentHeight_; }
    int containerHeight() const;
    bool isAtEnd() const;
    void scrollToOffset(int offset);
    bool isScrollAnimationRunning() const { return spring_.isActive(); }

    // For the views that show the list and for tests: the rows as laid out.
    std::size_t rowCount() const { return rows_.size(); }
    std::size_t builtRowCount() const;
    // The view of row `index`, or null while the row is not built.
    MessageView* rowView(std::size_t index) const;
    // Row `index`'s box in content coordinates (the card, without its shadow).
    QRect rowRect(std::size_t index) const;
    bool isLoadingRowShown() const;
    QWidget* loadingRow() const { return loadingRow_; }
    BouncingDotsView* loadingDots() const { return loadingDots_; }

    // Space between message rows and between the list's three pieces, and the height that a
    // short conversation rests at the bottom of.
    static constexpr int rowSpacing = 12;
    static constexpr int pieceSpacing = 8;
    static constexpr int minimumStackHeight = 800;

Q_SIGNALS:
    // The offset, the content height or the container height changed.
    void scrollGeometryChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct RowKey {
        QString id;
        int occurrence;
        friend bool operator==(const RowKey&, const RowKey&) = default;
    };
    struct Row {
        RowKey key;
        int height = -1; // layout box height; -1 while unknown
        int top = 0;
        bool empty = false;
        // A newer snapshot in messages_ waits for the next frame.
        bool pending = false;
        // The view waits with the new zoom level until it is in view or the frame after the zoom.
        bool parked = false;
        QPointer<MessageView> view;
        // The remembered height at `knownWidth` of a row without a measure of its own (-1: none).
        mutable int knownWidth = -1;
        mutable int knownHeight = -1;
    };
    struct CachedHeight {
        int width;
        int height;
    };

    void bindModel();
    void refreshFromModel();
    void snapshotFromModel();
    int rowWidth() const;
    int estimatedHeight() const;
    // The row's layout box height: measured, remembered, or the estimate.
    int boxHeight(const Row& row) const;
    std::optional<int> cachedHeight(const RowKey& key) const;
    void rememberHeight(const RowKey& key, int height);
    void forgetHeight(const RowKey& key);
    // Measures the built rows again, lays out and scrolls by the rules.
    void relayout();
    void layoutRows();
    bool buildNearView();
    void placeWidgets();
    void setOffset(int offset);
    void followOffset();
    void scrollToLastRow();
    void springStep();
    int lastRowTarget() const;
    std::size_t anchorRow() const;
    void updateAtEnd();
    Milliseconds frameInterval() const;
    void requestFrame();
    void showFrame();
    void applySnapshot(std::size_t index);
    void parkOutOfView();
    void settleStep();
    bool inView(const Row& row) const;

    std::shared_ptr<ChatViewModel> model_;
    std::vector<PartViewMaker> makers_;
    Scheduler& scheduler_;
    QWidget* canvas_;
    QWidget* loadingRow_;
    BouncingDotsView* loadingDots_;
    QPointer<QWidget> bottomSlot_;
    std::vector<Message> messages_;
    std::vector<Row> rows_;
    QHash<QString, std::vector<CachedHeight>> heights_;
    bool loading_ = false;
    int bottomMargin_ = 0;
    int contentHeight_ = 0;
    int loadingTop_ = 0;
    int bottomSlotTop_ = 0;
    bool atEnd_ = true;
    bool shownOnce_ = false;
    bool settingOffset_ = false;
    bool laidOut_ = false;
    // Rows measured so far, each counted once, for the estimate of rows not built yet.
    QSet<QString> measured_;
    int measuredTotal_ = 0;
    int measuredCount_ = 0;
    // Display frames: the one scheduled, when the last was shown, and after a zoom the frame
    // that brings the views built beyond the view up to date.
    ScopedTimer frame_;
    TimePoint lastFrame_{};
    ScopedTimer settle_;
    bool settling_ = false;
    // The scroll-to-newest spring.
    ScopedTimer spring_;
    TimePoint springStart_{};
    qreal springDisplacement_ = 0;
};

class FloatingMessageListView : public QWidget {
    Q_OBJECT
public:
    FloatingMessageListView(std::shared_ptr<ChatViewModel> model, std::vector<PartViewMaker> makers,
                            QWidget* parent = nullptr, Scheduler& scheduler = systemScheduler());
    explicit FloatingMessageListView(std::vector<PartViewMaker> makers, QWidget* parent = nullptr,
                                     Scheduler& scheduler = systemScheduler());
    ~FloatingMessageListView() override;

    CoreMessageListView* list() const { return list_; }
    // Within 10 of the bottom of the content.
    bool bottomReached() const { return bottomReached_; }
    // 1 hides the upper part of the list, 0 shows all of it; moves in 0.25 s.
    qreal hideProgress() const { return hideProgress_.value(); }
    // The list's opacity at height `y` of this view, 0 to 1.
    qreal maskOpacityAt(qreal y) const;

    // Where the window cannot be translucent, the fade blends into `color` (the window's own
    // background) instead of making the list transparent.
    void setFadeColor(std::optional<QColor> color);
    const std::optional<QColor>& fadeColor() const { return fadeColor_; }

Q_SIGNALS:
    void bottomReachedChanged(bool reached);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    FloatingMessageListView(QWidget* parent, Scheduler& scheduler, CoreMessageListView* list);
    void updateBottomReached();

    CoreMessageListView* list_;
    QWidget* fade_;
    bool bottomReached_ = true;
    Transition hideProgress_;
    std::optional<QColor> fadeColor_;
};

} // namespace vx::chatui
