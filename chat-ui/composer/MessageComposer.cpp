#include "chat-ui/composer/MessageComposer.h"

#include "chat-ui/attachments/AttachmentChips.h"
#include "chat-ui/common/CircularIconButton.h"
#include "chat-ui/common/ComposerFocus.h"
#include "chat-ui/common/QuoteView.h"
#include "chat-ui/common/Zoom.h"
#include "chat/conversation/ChatViewModel.h"
#include "chat/input/ConversationInput.h"
#include "core/runtime/Async.h"
#include "core/runtime/Executor.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vx::chatui {
namespace {

QCoro::Task<void> composerSubmitTask(std::shared_ptr<ChatViewModel> chat)
{
    co_await chat->submit();
}

QCoro::Task<void> composerAbortTask(std::shared_ptr<ChatViewModel> chat)
{
    co_await chat->abortMessage();
}

// The options button: the "slider.horizontal.2.square" symbol, 24 × zoom, in a 32 × zoom square.
class ComposerOptionsButton : public QAbstractButton {
    Q_DECLARE_TR_FUNCTIONS(vx::chatui::ComposerOptionsButton)

public:
    explicit ComposerOptionsButton(QWidget* parent) : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(tr("Options"));
    }
    QSize sizeHint() const override
    {
        const int side = int(std::lround(32 * zoomLevel(this)));
        return QSize(side, side);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const qreal side = 24 * zoomLevel(this);
        const QPixmap symbol = symbols::tinted(QStringLiteral("slider.horizontal.2.square"), side, style::textSecondary(0.8),
                                               devicePixelRatioF());
        const QSizeF size = symbol.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
    }
    bool event(QEvent* event) override
    {
        if (event->type() == zoomChangeEventType()) {
            updateGeometry();
            update();
        }
        return QAbstractButton::event(event);
    }
};

// The popup's one entry: "plus.message" bold and "New chat" medium, 12 × zoom, padded 12 by 8.
class ComposerNewChatEntry : public QAbstractButton {
    Q_DECLARE_TR_FUNCTIONS(vx::chatui::ComposerNewChatEntry)

public:
    explicit ComposerNewChatEntry(QWidget* parent) : QAbstractButton(parent)
    {
        setText(tr("New chat"));
        setAccessibleName(tr("New chat"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(zoomedFont(this, 12, QFont::Medium));
        const qreal symbol = 12 * zoomLevel(this);
        const qreal width = 12 + symbol + 8 + metrics.horizontalAdvance(text()) + 12;
        const qreal height = 8 + std::max(metrics.height(), symbol) + 8;
        return QSize(int(std::ceil(std::max<qreal>(width, 120))), int(std::ceil(height)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(style::textPrimary(0.08));
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 6, 6);
        }
        const qreal side = 12 * zoomLevel(this);
        const QPixmap symbol =
            symbols::tinted(QStringLiteral("plus.message"), side, style::textPrimary(), devicePixelRatioF());
        painter.drawPixmap(QPointF(12, (height() - symbol.deviceIndependentSize().height()) / 2), symbol);
        painter.setFont(zoomedFont(this, 12, QFont::Medium));
        painter.setPen(style::textPrimary());
        painter.drawText(QRectF(12 + side + 8, 0, width() - (12 + side + 8) - 12, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The dashed outline shown while files are dragged over the composer.
class ComposerDropHighlight : public QWidget {
public:
    explicit ComposerDropHighlight(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    qreal progress = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (progress <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = 2 * progress;
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(accent.alphaF() * progress);
        QPen pen(accent, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Dashes are measured in pen widths: 10 on, 5 off.
        pen.setDashPattern({10 / width, 5 / width});
        pen.setDashOffset(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inset = width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 26, 26);
    }
};

// Glob patterns of every file type the policy allows, for the file chooser.
QStringList composerAllowedPatterns(const AttachmentPolicy& policy)
{
    QSet<QString> seen;
    QStringList patterns;
    const QList<QMimeType> types = QMimeDatabase().allMimeTypes();
    for (const QMimeType& type : types) {
        const bool allowed = std::any_of(policy.fileTypes.begin(), policy.fileTypes.end(),
                                         [&](ContentKind kind) { return conformsTo(type, kind); });
        if (!allowed)
            continue;
        for (const QString& pattern : type.globPatterns())
            if (!seen.contains(pattern)) {
                seen.insert(pattern);
                patterns.append(pattern);
            }
    }
    return patterns;
}

} // namespace

ReturnKeyAction returnKeyAction(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return ReturnKeyAction::none;
    const Qt::KeyboardModifiers pressed = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return && (pressed == Qt::ShiftModifier || pressed == Qt::AltModifier))
        return ReturnKeyAction::lineBreak;
    return ReturnKeyAction::submit;
}

// ---------------------------------------------------------------------------------------------

ComposerTextField::ComposerTextField(QWidget* parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(tr("Ask about what you see..."));
    setAccessibleName(tr("Message"));
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerTextField::updateHeight);
    applyZoom();
}

int ComposerTextField::visualLineCount() const
{
    // The plain-text layout measures its document in lines.
    return std::max(1, int(std::lround(document()->documentLayout()->documentSize().height())));
}

int ComposerTextField::shownLineCount() const
{
    return std::clamp(visualLineCount(), 1, maximumLines);
}

int ComposerTextField::heightForLines(int lines) const
{
    const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
    const int content = int(std::ceil(lines * lineHeight));
    return std::max(content, int(std::ceil(32 * zoomLevel(this))));
}

QSize ComposerTextField::sizeHint() const
{
    return QSize(200, heightForLines(shownLineCount()));
}

QSize ComposerTextField::minimumSizeHint() const
{
    return QSize(40, heightForLines(1));
}

void ComposerTextField::updateHeight()
{
    const int height = heightForLines(shownLineCount());
    // One short line sits in the middle of the minimum height.
    const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
    const int content = int(std::ceil(shownLineCount() * lineHeight));
    const int top = std::max(0, (height - content) / 2);
    setViewportMargins(0, top, 0, 0);
    if (this->height() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
}

void ComposerTextField::applyZoom()
{
    setFont(zoomedFont(this, 16));
    updateHeight();
}

void ComposerTextField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateHeight();
}

bool ComposerTextField::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType())
        applyZoom();
    return QPlainTextEdit::event(event);
}

void ComposerTextField::keyPressEvent(QKeyEvent* event)
{
    switch (returnKeyAction(event->key(), event->modifiers())) {
    case ReturnKeyAction::lineBreak:
        // Held down, the key repeats and so does the line break.
        insertPlainText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    case ReturnKeyAction::submit:
        event->accept();
        Q_EMIT submitRequested();
        return;
    case ReturnKeyAction::none:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

ComposerOptionsPopup::ComposerOptionsPopup(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    newChat_ = new ComposerNewChatEntry(this);
    layout->addWidget(newChat_);
    setMinimumWidth(120);
    connect(newChat_, &QAbstractButton::clicked, this, &ComposerOptionsPopup::newChatChosen);
}

void ComposerOptionsPopup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT dismissed();
}

bool ComposerOptionsPopup::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType())
        applyZoom();
    return QFrame::event(event);
}

void ComposerOptionsPopup::applyZoom()
{
    newChat_->updateGeometry();
    adjustSize();
}

// ---------------------------------------------------------------------------------------------

MessageComposer::MessageComposer(std::shared_ptr<ChatViewModel> chat, std::function<void()> onNewChat, QWidget* parent)
    : QWidget(parent)
    , chat_(std::move(chat))
    , onNewChat_(std::move(onNewChat))
{
    Q_ASSERT(chat_);
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(12);

    chips_ = new AttachmentChipRow(nullptr, this);
    column_->addWidget(chips_);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    attach_ = new CircularIconButton(
        0.5, QStringLiteral("paperclip"), style::textSecondary(), style::textSecondary(0.2), 32, [this] { chooseFiles(); },
        this);
    attach_->setAccessibleName(tr("Attach files"));
    field_ = new ComposerTextField(this);
    stop_ = new CircularIconButton(
        0.5, QStringLiteral("stop.fill"), style::textSecondary(), style::textSecondary(0.3), 32, [this] { abort(); }, this);
    stop_->setAccessibleName(tr("Stop"));
    send_ = new CircularIconButton(
        0.5, QStringLiteral("arrow.up"), style::textPrimary(), palette().color(QPalette::Highlight), 32,
        [this] { submit(); }, this);
    send_->setAccessibleName(tr("Send"));
    options_ = new ComposerOptionsButton(this);
    connect(options_, &QAbstractButton::clicked, this, &MessageComposer::toggleOptions);
    // The buttons stay level with the last line while the field grows.
    row->addWidget(attach_, 0, Qt::AlignBottom);
    row->addWidget(field_, 1, Qt::AlignBottom);
    row->addWidget(stop_, 0, Qt::AlignBottom);
    row->addWidget(options_, 0, Qt::AlignBottom);
    row->addWidget(send_, 0, Qt::AlignBottom);
    column_->addLayout(row);

    highlight_ = new ComposerDropHighlight(this);
    highlightFade_ = new QVariantAnimation(this);
    highlightFade_->setDuration(300);
    highlightFade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(highlightFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        static_cast<ComposerDropHighlight*>(highlight_)->progress = value.toReal();
        highlight_->update();
    });

    connect(field_, &ComposerTextField::submitRequested, this, &MessageComposer::submit);
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        if (updatingText_ || !input_)
            return;
        input_->setText(field_->toPlainText());
    });
    connect(chat_.get(), &ChatViewModel::inputChanged, this, &MessageComposer::bindInput);
    connect(chat_.get(), &ChatViewModel::isLoadingResponseChanged, this, &MessageComposer::updateTrailing);
    connect(chat_.get(), &ChatViewModel::canSubmitChanged, this, &MessageComposer::updateTrailing);
    bindInput();
}

MessageComposer::~MessageComposer()
{
    if (popup_)
        popup_->close();
    if (alert_) {
        alert_->disconnect(this);
        alert_->close();
    }
}

const QString& MessageComposer::refusalTitle()
{
    static const QString title = tr("Some files cound't be added");
    return title;
}

QString MessageComposer::refusalMessage(const UploadableAttachmentCollection::Refusals& refusals)
{
    QStringList entries;
    for (const auto& [url, error] : refusals)
        entries.append(url.fileName() + QLatin1Char('\n') + error.localizedDescription());
    return entries.join(QStringLiteral("\n\n"));
}

void MessageComposer::bindInput()
{
    ConversationInput* input = &chat_->input();
    if (input_ == input)
        return;
    if (input_) {
        disconnect(input_, nullptr, this, nullptr);
        disconnect(&input_->attachments(), nullptr, this, nullptr);
    }
    input_ = input;
    connect(input, &ConversationInput::textChanged, this, [this] {
        syncTextFromInput();
        updateTrailing();
    });
    connect(input, &ConversationInput::selectionContextChanged, this, &MessageComposer::syncQuote);
    auto* attachments = &input->attachments();
    connect(attachments, &UploadableAttachmentCollection::attachmentsChanged, this, &MessageComposer::updateTrailing);
    connect(attachments, &UploadableAttachmentCollection::uploadStatusChanged, this, &MessageComposer::updateTrailing);
    connect(attachments, &UploadableAttachmentCollection::errorsChanged, this, &MessageComposer::updateAlert);
    chips_->setCollection(attachments);
    syncTextFromInput();
    syncQuote();
    updateTrailing();
    updateAlert();
}

void MessageComposer::syncTextFromInput()
{
    if (!input_ || field_->toPlainText() == input_->text())
        return;
    updatingText_ = true;
    field_->setPlainText(input_->text());
    field_->moveCursor(QTextCursor::End);
    updatingText_ = false;
}

void MessageComposer::syncQuote()
{
    const auto& selection = input_ ? input_->selectionContext() : std::nullopt;
    if (!selection) {
        if (quote_) {
            quote_->hide();
            quote_->deleteLater();
            quote_ = nullptr;
        }
        return;
    }
    if (quote_) {
        quote_->setText(selection->preview);
        return;
    }
    auto* remove = new CircularIconButton(0.5, QStringLiteral("xmark"), style::textPrimary(0.8), style::textSecondary(0.2),
                                          64.0 / 3.0, [this] {
                                              if (input_)
                                                  input_->setSelectionContext(std::nullopt);
                                          });
    remove->setAccessibleName(tr("Remove quote"));
    quote_ = new QuoteView(selection->preview, remove, this);
    column_->insertWidget(0, quote_);
    highlight_->raise();
}

void MessageComposer::updateTrailing()
{
    if (!input_)
        return;
    TrailingControl next = TrailingControl::send;
    if (chat_->isLoadingResponse())
        next = TrailingControl::stop;
    else if (input_->isEmpty())
        next = onNewChat_ ? TrailingControl::options : TrailingControl::none;
    if (next != TrailingControl::options)
        closePopup();
    trailing_ = next;
    stop_->setVisible(next == TrailingControl::stop);
    options_->setVisible(next == TrailingControl::options);
    send_->setVisible(next == TrailingControl::send);
    send_->setEnabled(chat_->canSubmit());
}

void MessageComposer::updateAlert()
{
    if (!input_)
        return;
    const auto& refusals = input_->attachments().errors();
    if (refusals.empty()) {
        if (alert_) {
            alert_->disconnect(this);
            alert_->close();
        }
        return;
    }
    if (!alert_) {
        alert_ = new QMessageBox(QMessageBox::Warning, refusalTitle(), refusalTitle(), QMessageBox::Ok, window());
        alert_->setAttribute(Qt::WA_DeleteOnClose);
        alert_->setWindowModality(Qt::WindowModal);
        alert_->setTextFormat(Qt::PlainText);
        connect(alert_, &QDialog::finished, this, [this] {
            // Dismissing the alert empties the refusals.
            if (input_ && !input_->attachments().errors().empty())
                input_->attachments().clearErrors();
        });
    }
    alert_->setInformativeText(refusalMessage(refusals));
    // File names come from outside: never read as rich text.
    if (auto* informative = alert_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (!alert_->isVisible())
        alert_->open();
}

void MessageComposer::submit()
{
    detach(composerSubmitTask(chat_), "MessageComposer");
}

void MessageComposer::abort()
{
    detach(composerAbortTask(chat_), "MessageComposer");
}

void MessageComposer::chooseFiles()
{
    if (!input_)
        return;
    auto* dialog = new QFileDialog(window(), tr("Attach files"), QDir::homePath());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(
        tr("Supported files (%1)").arg(composerAllowedPatterns(input_->attachments().policy()).join(QLatin1Char(' '))));
    QPointer<ConversationInput> input = input_;
    // Qt's own dialog tells its choice through the file signals only: read it once accepted.
    connect(dialog, &QDialog::accepted, this, [input, dialog] {
        if (input)
            input->attachments().add(dialog->selectedUrls());
    });
    // Chosen or not, the user goes on with the message: the keyboard comes back to the field,
    // in a window the window manager may not have made active again. Asked once the dialog's
    // hiding has reached the display, so the window manager does not undo it.
    connect(dialog, &QDialog::finished, this, [this] {
        QTimer::singleShot(0, this, [this] {
            textField()->setFocus(Qt::OtherFocusReason);
            returnKeyboardToComposer(this);
            if (!window()->isActiveWindow())
                window()->activateWindow();
        });
    });
    dialog->open();
}

void MessageComposer::toggleOptions()
{
    if (popup_) {
        closePopup();
        return;
    }
    if (trailing_ != TrailingControl::options)
        return;
    popup_ = new ComposerOptionsPopup(this);
    popup_->setPalette(palette());
    connect(popup_, &ComposerOptionsPopup::newChatChosen, this, [this] {
        closePopup();
        if (onNewChat_) {
            const auto action = onNewChat_;
            action();
        }
    });
    popup_->adjustSize();
    // Beside the button's trailing edge, kept on its screen.
    const QPoint anchor = options_->mapToGlobal(QPoint(options_->width(), options_->height() / 2));
    QPoint position(anchor.x() + 4, anchor.y() - popup_->height() / 2);
    if (QScreen* screen = options_->screen()) {
        const QRect area = screen->availableGeometry();
        position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - popup_->width())));
        position.setY(std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() - popup_->height())));
    }
    popup_->move(position);
    popup_->show();
}

void MessageComposer::closePopup()
{
    if (popup_) {
        popup_->disconnect(this);
        popup_->close();
        popup_ = nullptr;
    }
}

bool MessageComposer::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType()) {
        updateGeometry();
        if (popup_)
            QCoreApplication::sendEvent(popup_, event);
    }
    return QWidget::event(event);
}

void MessageComposer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field takes the focus on the next turn of the event loop.
    Executor::main().post([field = QPointer<ComposerTextField>(field_)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void MessageComposer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    highlight_->setGeometry(rect());
    highlight_->raise();
}

void MessageComposer::setDropTargeted(bool targeted)
{
    if (dropTargeted_ == targeted)
        return;
    dropTargeted_ = targeted;
    highlightFade_->stop();
    highlightFade_->setStartValue(static_cast<ComposerDropHighlight*>(highlight_)->progress);
    highlightFade_->setEndValue(targeted ? 1.0 : 0.0);
    highlightFade_->start();
}

void MessageComposer::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void MessageComposer::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MessageComposer::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void MessageComposer::dropEvent(QDropEvent* event)
{
    setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    // Every URL goes to the collection, which attaches local files only and fetches nothing.
    if (input_)
        input_->attachments().add(urls);
    if (urls.isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

} // namespace vx::chatui
