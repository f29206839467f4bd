#pragma once

#include "app/tray/MenuStatus.h"

namespace vx {

// The document pipeline as the tray menu reads it: the shared scanner, pause controller,
// processing queue and upload service.
class DocumentsPipelineStatus final : public PipelineStatus {
    Q_OBJECT
public:
    explicit DocumentsPipelineStatus(QObject* parent = nullptr);
    bool isScanning() const override;
    bool isIndexingPaused() const override;
    QCoro::Task<Counts> readCounts() override;
};

} // namespace vx
