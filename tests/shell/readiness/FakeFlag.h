#pragma once

#include <QObject>

namespace vx::test {

// A Boolean property with a notify signal, standing in for the sign-in state or the
// permission monitor. Notifies on every assignment, like a source that reports each change.
class FakeFlag : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)
public:
    explicit FakeFlag(bool value = false) : value_(value) {}
    bool value() const { return value_; }
    void set(bool value)
    {
        value_ = value;
        Q_EMIT valueChanged();
    }
    // Announces readiness of the source (the keyring read, the first permission answer).
    void load()
    {
        loaded_ = true;
        Q_EMIT loadedChanged();
    }
    bool loaded() const { return loaded_; }

Q_SIGNALS:
    void valueChanged();
    void loadedChanged();

private:
    bool value_;
    bool loaded_ = false;
};

} // namespace vx::test
