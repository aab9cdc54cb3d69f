// The receiver of the "Posted" signal for a DistributedNotificationCenter
// (Qt DBus delivers signals to slots only). Kept apart, with Qt headers
// alone, for the meta-object compiler.
#pragma once

#include <QDBusMessage>
#include <QObject>

#include <functional>

namespace Interapp {

class PostedReceiver : public QObject {
    Q_OBJECT
public:
    explicit PostedReceiver(std::function<void(QDBusMessage const&)> posted) : posted_(std::move(posted)) {}
public Q_SLOTS:
    void posted(QDBusMessage const& message) { posted_(message); }

private:
    std::function<void(QDBusMessage const&)> posted_;
};

} // namespace Interapp
