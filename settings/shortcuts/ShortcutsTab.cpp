#include "settings/shortcuts/ShortcutsTab.h"

#include "settings/common/SettingsLook.h"
#include "ui/shortcut/ShortcutRegistry.h"
#include "ui/shortcut/ShortcutRecorder.h"
#include "ui/style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vx {
namespace look = settings::look;
using look::TextStyle;

ShortcutsTab::ShortcutsTab(ShortcutRegistry& shortcuts, QWidget* parent) : QWidget(parent), shortcuts_(shortcuts)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    titles->addWidget(
        look::label(tr("Shortcuts"), look::font(TextStyle::title2, QFont::DemiBold), style::textPrimary(), this));
    titles->addWidget(look::label(tr("Configure keyboard shortcuts for Vextaro features."), look::font(TextStyle::body),
                                  style::textPrimary(0.7), this));
    layout->addLayout(titles);

    auto* list = new QVBoxLayout;
    list->setSpacing(16);
    auto* card = new look::Card(this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(0);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(
        look::label(tr("Chat Overlay"), look::font(TextStyle::body, QFont::Medium), style::textPrimary(), card));
    texts->addWidget(look::label(tr("Show the AI chat overlay with screen context"), look::font(TextStyle::caption),
                                 style::textPrimary(0.7), card));
    row->addLayout(texts);
    row->addStretch();
    recorder_ = new ShortcutRecorder(shortcuts_, floatingChatShortcutName, card);
    row->addWidget(recorder_);
    cardColumn->addLayout(row);
    grabNote_ = look::label(QString(), look::font(TextStyle::caption), style::danger(), card);
    grabNote_->setObjectName(QStringLiteral("grabRefusedNote"));
    grabNote_->setWordWrap(true);
    cardColumn->addWidget(grabNote_);
    list->addWidget(card);
    layout->addLayout(list);
    layout->addStretch();

    connect(&shortcuts_, &ShortcutRegistry::grabRefusedChanged, this, &ShortcutsTab::updateGrabNote);
    connect(&shortcuts_, &ShortcutRegistry::shortcutChanged, this, &ShortcutsTab::updateGrabNote);
    updateGrabNote();
}

void ShortcutsTab::updateGrabNote()
{
    const bool refused = shortcuts_.shortcut(floatingChatShortcutName) && shortcuts_.isGrabRefused(floatingChatShortcutName);
    grabNote_->setText(
        refused ? tr("Another program already uses this shortcut, so it does nothing here. Record a different one.")
                : QString());
    grabNote_->setVisible(refused);
}

} // namespace vx
