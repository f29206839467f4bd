#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace vx {

// Turns SIGINT/SIGTERM into a Qt signal on the GUI thread (the handler only writes to a pipe).
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::initializer_list<int> signals, QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

Q_SIGNALS:
    void received(int signal);

private:
    void drain();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vx
