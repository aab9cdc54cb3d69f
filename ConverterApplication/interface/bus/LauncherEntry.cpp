/*
 * Broadcasts the count as a D-Bus signal with no reply, so true means only that the message was
 * queued.
 */
#include "ConverterApplication/interface/bus/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

bool SkiffaBus::sendLauncherEntryUpdate(Interapp::Bus const& bus, long long count, bool visible)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(launcherEntryPath, launcherEntryInterface, "Update");
    QVariantMap properties;
    // The 64-bit integer type gives the D-Bus signature x; a plain int would go out as i.
    properties.insert("count", QVariant::fromValue(static_cast<qint64>(count)));
    properties.insert("count-visible", visible);
    signal << QString(launcherEntryApplication) << properties;
    return bus.connection().send(signal);
}
